// Putting the target into its boot loader and back into its own program.
//
// The NXP LPC boot ROM (user manuals, ISP chapter) and the ADuC70xx kernel
// (AN-724) sample their boot-loader-enable pin (the ISP pin, BM on the
// ADuC70xx) as the part leaves reset: low starts the serial boot loader.
// Both lines are driven either from two host GPIO lines, through the sysfs
// value files (which must already be exported and set as outputs) or as
// lines of a GPIO character device ("-gpiochip"), or, with
// "-control" and no GPIO numbers, from the serial port's DTR and RTS. In
// both cases "asserted" is the level that pulls the target pin low.
#include "reset/target_reset.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/wait_units.h"
#include "os/system_interface.h"
#include "os/unique_fd.h"
#include "os/write_all.h"
#include "reset/modem_lines.h"
#include "serial/access_hint.h"

namespace korvane {

namespace {

enum class TargetLine { BootEnable, Reset };
enum class Level { Asserted, Released };

struct Step {
  TargetLine line;
  Level level;
  std::chrono::milliseconds pause;
};

// Every level settles for this long before the next step.
constexpr std::chrono::milliseconds kLineSettle{100};
// Reset is held long enough for supervisors and crystal start-up on every
// board seen so far.
constexpr std::chrono::milliseconds kResetPulse{500};
// Boot-loader enable stays low this long past the end of reset, so the pin
// is stable when the ROM samples it.
constexpr std::chrono::milliseconds kBootEnableHold{100};

// Boot-loader enable goes low first and stays low past the end of reset.
constexpr Step kProgramModeSteps[] = {
    {TargetLine::BootEnable, Level::Asserted, kLineSettle},
    {TargetLine::Reset, Level::Asserted, kResetPulse},
    {TargetLine::Reset, Level::Released, kBootEnableHold},
    {TargetLine::BootEnable, Level::Released, kLineSettle},
};
constexpr Step kRunModeSteps[] = {
    {TargetLine::Reset, Level::Asserted, kResetPulse},
    {TargetLine::Reset, Level::Released, kLineSettle},
};
// A released boot-loader-enable line settles before the target is reset.
constexpr std::chrono::milliseconds kBootEnableReleasePause{100};

enum class Wiring { None, Gpio, GpioChip, PortModemLines };

Wiring WiringOf(const TargetLineOptions& options) {
  if (options.GpioPins()) {
    return options.GpioChip != nullptr ? Wiring::GpioChip : Wiring::Gpio;
  }
  if (options.ControlLines) {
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
  // Opens the boot-loader-enable line's file first; nothing is written
  // unless both open.
  static std::optional<GpioLines> Open(SystemInterface& system, const TargetLineOptions& options) {
    UniqueFd boot_enable = OpenValueFile(system, *options.GpioIspPin);
    if (!boot_enable.IsOpen()) return std::nullopt;
    UniqueFd reset = OpenValueFile(system, *options.GpioResetPin);
    if (!reset.IsOpen()) return std::nullopt;
    return GpioLines(system, std::move(boot_enable), std::move(reset));
  }

  // Only the boot-loader-enable line's file is opened.
  static bool ReleaseBootEnable(SystemInterface& system, const TargetLineOptions& options) {
    const UniqueFd boot_enable = OpenValueFile(system, *options.GpioIspPin);
    if (!boot_enable.IsOpen()) return false;
    WriteLevel(system, boot_enable.Get(), Level::Released);
    return true;
  }

  bool Drive(TargetLine line, Level level) override {
    WriteLevel(*system_, line == TargetLine::BootEnable ? boot_enable_.Get() : reset_.Get(), level);
    return true;
  }

 private:
  GpioLines(SystemInterface& system, UniqueFd boot_enable, UniqueFd reset)
      : system_(&system), boot_enable_(std::move(boot_enable)), reset_(std::move(reset)) {}

  // A file that cannot be opened is reported here; the caller stops.
  static UniqueFd OpenValueFile(SystemInterface& system, int gpio) {
    char path[256];
    std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/value", gpio);
    UniqueFd fd(system, system.Open(path, O_WRONLY, 0));
    if (!fd.IsOpen()) {
      const int error = errno;
      std::fprintf(stderr, "ERROR: open() for %s failed, %s\n", path, std::strerror(error));
      if (error == EACCES) {
        // Beside the error, on standard error.
        char what[64];
        std::snprintf(what, sizeof what, "GPIO %d", gpio);
        std::fputs(AccessHint(system, what, path).c_str(), stderr);
      }
    }
    return fd;
  }

  static void WriteLevel(SystemInterface& system, int fd, Level level) {
    const std::string_view text = level == Level::Asserted ? "0\n" : "1\n";
    WriteAll(system, fd, std::as_bytes(std::span(text.data(), text.size())));
  }

  SystemInterface* system_;
  UniqueFd boot_enable_;
  UniqueFd reset_;
};

// Lines of a GPIO character device: low is asserted, as on the sysfs lines.
class ChipLineDriver final : public LineDriver {
 public:
  explicit ChipLineDriver(GpioChipLines& lines) : lines_(lines) {}

  // The run's request, made at the first sequence.
  static Result Requested(TargetLines& state) {
    if (state.ChipLines) {
      return Result::Success();
    }
    GpioChipLines::Requested requested = GpioChipLines::Request(
        state.System, state.Wiring.GpioChip, *state.Wiring.GpioResetPin, *state.Wiring.GpioIspPin);
    if (requested.Outcome.Failed()) {
      return requested.Outcome;
    }
    state.ChipLines = std::move(requested.Lines);
    return Result::Success();
  }

  bool Drive(TargetLine line, Level level) override {
    return lines_.Set(line == TargetLine::BootEnable ? ChipLine::BootEnable : ChipLine::Reset,
                      level == Level::Released);
  }

 private:
  GpioChipLines& lines_;
};

// DTR drives reset and RTS boot-loader enable ("-controlswap" exchanges
// them). Asserting sets the modem bit, which drives the RS-232 line active
// and, through the usual inverting stage, the target pin low;
// "-controlinv" is for boards wired without that inversion.
class PortModemLines final : public LineDriver {
 public:
  PortModemLines(TargetLines& lines, SerialPort& port)
      : lines_(lines),
        port_(port),
        port_name_(port.Name()),
        reset_line_(lines.Wiring.ControlSwap ? kModemLineRts : kModemLineDtr),
        boot_enable_line_(lines.Wiring.ControlSwap ? kModemLineDtr : kModemLineRts),
        inverted_(lines.Wiring.ControlInvert) {}

  bool Drive(TargetLine line, Level level) override {
    const bool set_bit = (level == Level::Asserted) != inverted_;
    const int error =
        port_.ChangeModemLines(set_bit ? ModemLineChange::Set : ModemLineChange::Clear,
                             line == TargetLine::Reset ? reset_line_ : boot_enable_line_);
    if (error == 0) {
      return true;
    }
    lines_.ModemLinesUnavailable = true;
    port_.Out().Printf(1,
                "Warning: cannot drive the modem lines (DTR/RTS) of %s (%s): "
                "the target is not reset by korvane\n",
                port_name_ ? port_name_ : "the serial port", std::strerror(error));
    return false;
  }

 private:
  TargetLines& lines_;
  SerialPort& port_;
  const char* port_name_;
  int reset_line_;
  int boot_enable_line_;
  bool inverted_;
};

void PlaySequence(TargetLines& state, LineDriver& lines, std::span<const Step> steps,
                  bool hold_boot_enable) {
  for (const Step& step : steps) {
    if (hold_boot_enable && step.line == TargetLine::BootEnable && step.level == Level::Released) {
      state.BootEnableHeld = true;
      continue;
    }
    if (!lines.Drive(step.line, step.level)) {
      return;
    }
    state.System.SleepMicroseconds(WholeMicroseconds(step.pause));
  }
}

void PlayMode(TargetLines& state, LineDriver& lines, ResetMode mode) {
  if (mode == ResetMode::ProgramMode) {
    PlaySequence(state, lines, kProgramModeSteps, state.Wiring.BootHold);
    return;
  }
  if (state.BootEnableHeld) {
    // Let go just before the reset pulse, so the target leaves reset into
    // its own program; like every step, the level settles before the next.
    state.BootEnableHeld = false;
    if (!lines.Drive(TargetLine::BootEnable, Level::Released)) {
      return;
    }
    state.System.SleepMicroseconds(WholeMicroseconds(kBootEnableReleasePause));
  }
  PlaySequence(state, lines, kRunModeSteps, false);
}

}  // namespace

Result ResetTarget(TargetLines& lines, SerialPort& port, ResetMode mode) {
  switch (WiringOf(lines.Wiring)) {
    case Wiring::None:
      break;
    case Wiring::Gpio: {
      std::optional<GpioLines> gpio = GpioLines::Open(lines.System, lines.Wiring);
      if (!gpio) {
        return Result::Failure(Reason::TargetLines);
      }
      PlayMode(lines, *gpio, mode);
      break;
    }
    case Wiring::GpioChip: {
      if (const Result requested = ChipLineDriver::Requested(lines); requested.Failed()) {
        return requested;
      }
      ChipLineDriver chip(*lines.ChipLines);
      PlayMode(lines, chip, mode);
      break;
    }
    case Wiring::PortModemLines: {
      if (lines.ModemLinesUnavailable) {
        break;
      }
      PortModemLines modem(lines, port);
      PlayMode(lines, modem, mode);
      break;
    }
  }
  return Result::Success();
}

Result ReleaseBootLoaderEnable(TargetLines& lines, SerialPort& port) {
  if (!lines.BootEnableHeld) {
    return Result::Success();
  }
  lines.BootEnableHeld = false;
  switch (WiringOf(lines.Wiring)) {
    case Wiring::None:
      return Result::Success();
    case Wiring::Gpio:
      if (!GpioLines::ReleaseBootEnable(lines.System, lines.Wiring)) {
        return Result::Failure(Reason::TargetLines);
      }
      break;
    case Wiring::GpioChip: {
      // Held lines were requested by the sequence that holds them.
      if (!lines.ChipLines) {
        return Result::Success();
      }
      ChipLineDriver chip(*lines.ChipLines);
      if (!chip.Drive(TargetLine::BootEnable, Level::Released)) {
        return Result::Failure(Reason::GpioLinesRefused);
      }
      break;
    }
    case Wiring::PortModemLines: {
      PortModemLines modem(lines, port);
      if (lines.ModemLinesUnavailable || !modem.Drive(TargetLine::BootEnable, Level::Released)) {
        return Result::Success();
      }
      break;
    }
  }
  lines.System.SleepMicroseconds(WholeMicroseconds(kBootEnableReleasePause));
  return Result::Success();
}

}  // namespace korvane
