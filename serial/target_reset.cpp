// Putting the target into its boot loader and back into its own program.
//
// The NXP LPC boot ROM (user manuals, ISP chapter) and the ADuC70xx kernel
// (AN-724) sample their boot-loader-enable pin (the ISP pin, BM on the
// ADuC70xx) as the part leaves reset: low starts the serial boot loader.
// Both lines are driven either from two host GPIO lines through the sysfs
// value files (which must already be exported and set as outputs), or, with
// "-control" and no GPIO numbers, from the serial port's DTR and RTS. In
// both cases "asserted" is the level that pulls the target pin low.
#include "serial/target_reset.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "front/debug_output.h"
#include "front/process_exit.h"
#include "front/status.h"
#include "serial/modem_lines.h"
#include "serial/system_interface.h"
#include "serial/unique_fd.h"
#include "serial/write_all.h"

namespace korvane {

namespace {

enum class TargetLine { BootEnable, Reset };
enum class Level { Asserted, Released };

struct Step {
  TargetLine line;
  Level level;
  std::uint32_t pause_us;
};

// Boot-loader enable goes low first and stays low 100 ms past the end of
// reset, so the pin is stable when the ROM samples it; reset is held for
// 500 ms, long enough for supervisors and crystal start-up on every board
// seen so far.
constexpr Step kProgramModeSteps[] = {
    {TargetLine::BootEnable, Level::Asserted, 100000},
    {TargetLine::Reset, Level::Asserted, 500000},
    {TargetLine::Reset, Level::Released, 100000},
    {TargetLine::BootEnable, Level::Released, 100000},
};
constexpr Step kRunModeSteps[] = {
    {TargetLine::Reset, Level::Asserted, 500000},
    {TargetLine::Reset, Level::Released, 100000},
};
constexpr std::uint32_t kBootEnableReleasePauseUs = 100000;

// "-boothold": the boot-loader-enable line is still asserted from the last
// ProgramMode sequence and must be let go before the target runs its code.
bool boot_enable_held = false;
// The port refused its modem lines once; the warning is not repeated.
bool modem_lines_unavailable = false;

enum class Wiring { None, Gpio, PortModemLines };

Wiring WiringOf(const IspContext& context) {
  if (context.GpioResetPin != 0 && context.GpioIspPin != 0) {
    return Wiring::Gpio;
  }
  if (context.ControlLines) {
    return Wiring::PortModemLines;
  }
  return Wiring::None;
}

class LineDriver {
 public:
  virtual ~LineDriver() = default;
  // Returns false when the lines cannot be driven at all; the sequence stops.
  virtual bool Drive(TargetLine line, Level level) = 0;
};

// sysfs GPIO: the value file takes "0\n" (low, asserted) or "1\n" (high).
class GpioLines final : public LineDriver {
 public:
  // Opens the boot-loader-enable line's file first; a file that cannot be
  // opened ends the process before anything is written.
  explicit GpioLines(const IspContext& context)
      : boot_enable_(OpenValueFile(context.GpioIspPin)), reset_(OpenValueFile(context.GpioResetPin)) {}

  // Only the boot-loader-enable line's file is opened.
  static void ReleaseBootEnable(const IspContext& context) {
    const UniqueFd boot_enable = OpenValueFile(context.GpioIspPin);
    WriteLevel(boot_enable.Get(), Level::Released);
  }

  bool Drive(TargetLine line, Level level) override {
    WriteLevel(line == TargetLine::BootEnable ? boot_enable_.Get() : reset_.Get(), level);
    return true;
  }

 private:
  static UniqueFd OpenValueFile(int gpio) {
    char path[256];
    std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/value", gpio);
    UniqueFd fd(::open(path, O_WRONLY));
    if (!fd.IsOpen()) {
      std::fprintf(stderr, "ERROR: open() for %s failed, %s\n", path, std::strerror(errno));
      ExitProcess(kExitGpioFailed);
    }
    return fd;
  }

  static void WriteLevel(int fd, Level level) {
    const std::string_view text = level == Level::Asserted ? "0\n" : "1\n";
    WriteAll(fd, std::as_bytes(std::span(text.data(), text.size())));
  }

  UniqueFd boot_enable_;
  UniqueFd reset_;
};

// DTR drives reset and RTS boot-loader enable ("-controlswap" exchanges
// them). Asserting sets the modem bit, which drives the RS-232 line active
// and, through the usual inverting stage, the target pin low;
// "-controlinv" is for boards wired without that inversion.
class PortModemLines final : public LineDriver {
 public:
  explicit PortModemLines(const IspContext& context)
      : fd_(context.SerialFd),
        port_name_(context.SerialPortName),
        reset_line_(context.ControlSwap ? kModemLineRts : kModemLineDtr),
        boot_enable_line_(context.ControlSwap ? kModemLineDtr : kModemLineRts),
        inverted_(context.ControlInvert != 0) {}

  bool Drive(TargetLine line, Level level) override {
    const bool set_bit = (level == Level::Asserted) != inverted_;
    const int error =
        ModemLines().Change(fd_, set_bit ? ModemLineChange::Set : ModemLineChange::Clear,
                            line == TargetLine::Reset ? reset_line_ : boot_enable_line_);
    if (error == 0) {
      return true;
    }
    modem_lines_unavailable = true;
    DebugPrintf(1,
                "Warning: cannot drive the modem lines (DTR/RTS) of %s (%s): "
                "the target is not reset by korvane\n",
                port_name_ ? port_name_ : "the serial port", std::strerror(error));
    return false;
  }

 private:
  int fd_;
  const char* port_name_;
  int reset_line_;
  int boot_enable_line_;
  bool inverted_;
};

void PlaySequence(LineDriver& lines, std::span<const Step> steps, bool hold_boot_enable) {
  for (const Step& step : steps) {
    if (hold_boot_enable && step.line == TargetLine::BootEnable && step.level == Level::Released) {
      boot_enable_held = true;
      continue;
    }
    if (!lines.Drive(step.line, step.level)) {
      return;
    }
    System().SleepMicroseconds(step.pause_us);
  }
}

void PlayMode(LineDriver& lines, int mode, const IspContext& context) {
  if (mode == ProgramMode) {
    PlaySequence(lines, kProgramModeSteps, context.BootHold != 0);
    return;
  }
  if (boot_enable_held) {
    // Let go just before the reset pulse, so the target leaves reset into
    // its own program; like every step, the level settles before the next.
    boot_enable_held = false;
    if (!lines.Drive(TargetLine::BootEnable, Level::Released)) {
      return;
    }
    System().SleepMicroseconds(kBootEnableReleasePauseUs);
  }
  PlaySequence(lines, kRunModeSteps, false);
}

}  // namespace

void ResetTarget(IspContext& context, int mode) {
  switch (WiringOf(context)) {
    case Wiring::None:
      return;
    case Wiring::Gpio: {
      GpioLines lines(context);
      PlayMode(lines, mode, context);
      return;
    }
    case Wiring::PortModemLines: {
      if (modem_lines_unavailable) {
        return;
      }
      PortModemLines lines(context);
      PlayMode(lines, mode, context);
      return;
    }
  }
}

void ReleaseBootLoaderEnable(IspContext& context) {
  if (!boot_enable_held) {
    return;
  }
  boot_enable_held = false;
  switch (WiringOf(context)) {
    case Wiring::None:
      return;
    case Wiring::Gpio:
      GpioLines::ReleaseBootEnable(context);
      break;
    case Wiring::PortModemLines: {
      PortModemLines lines(context);
      if (modem_lines_unavailable || !lines.Drive(TargetLine::BootEnable, Level::Released)) {
        return;
      }
      break;
    }
  }
  System().SleepMicroseconds(kBootEnableReleasePauseUs);
}

void ResetTargetLineStateForTesting() {
  boot_enable_held = false;
  modem_lines_unavailable = false;
}

}  // namespace korvane
