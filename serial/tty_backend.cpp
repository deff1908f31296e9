// The serial port: raw 8N1 at a fixed speed, input flow control (IXOFF) so
// the host never overruns its own receive buffer, and output flow control
// (IXON) only when a protocol asks for it, because the NXP boot ROM may send
// XOFF/XON (0x13/0x11) in its ASCII dialogue but the ADuC70xx loader's binary
// packets may hold those bytes as data.
#include "serial/tty_backend.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "os/system_interface.h"
#include "os/write_all.h"
#include "process/settings_restore.h"
#include "serial/access_hint.h"
#include "serial/arbitrary_baud.h"
#include "serial/baud_rate.h"
#include "serial/low_latency.h"
#include "serial/port_gone.h"
#include "serial/port_list.h"
#include "serial/port_lock.h"

namespace korvane {

namespace {

// One tenth of a second: with VMIN 0 a read returns as soon as a byte is
// there, or empty after this much silence.
constexpr cc_t kReadIntervalDeciseconds = 1;

// The software flow-control characters.
constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

// Keeps the port clear of descriptors 0 to 2: the console code reads and
// changes descriptor 0, so the port must never be taken for the keyboard.
int MoveAboveStandardDescriptors(SystemInterface& system, int fd) {
  if (fd > STDERR_FILENO) {
    return fd;
  }
  const int moved = system.DuplicateAbove(fd, STDERR_FILENO + 1);
  if (moved < 0) {
    return fd;
  }
  system.Close(fd);
  return moved;
}

// Raw 8N1 at `speed` with the receiver on and the modem status lines
// ignored (CLOCAL: a target with no DCD wiring must not block the open or
// hang the line up). IGNPAR drops bytes with framing errors that a target
// emits while it comes out of reset. No HUPCL: closing must not drop DTR,
// which boards may have wired to the target's reset.
termios BuildPortSettings(SystemInterface& system, speed_t speed) {
  termios settings{};
  settings.c_iflag = IGNPAR | IXOFF;
  settings.c_oflag = 0;
  settings.c_cflag = CS8 | CREAD | CLOCAL;
  settings.c_lflag = 0;
  settings.c_line = 0;
  system.SetTerminalSpeed(settings, speed);
  settings.c_cc[VTIME] = kReadIntervalDeciseconds;
  settings.c_cc[VMIN] = 0;
  // With IXOFF the kernel sends VSTOP when its input buffer is nearly full
  // and VSTART when it has room again; left 0, those would be NUL bytes
  // slipped into whatever korvane is sending, a command or a write's data.
  settings.c_cc[VSTART] = kXon;
  settings.c_cc[VSTOP] = kXoff;
  return settings;
}

Result RefuseOpen(Output& out, SystemInterface& system, const char* name, int error, bool in_use) {
  out.Printf(1, "Can't open COM-Port %s ! (Error: %dd (0x%X))\n", name, error,
              static_cast<unsigned>(error));
  if (in_use) {
    out.Printf(1, "COM-Port %s is in use by another program\n", name);
    return Result::Failure(Reason::PortOpen);
  }
  out.Printf(1, "COM-Port %s: %s\n", name, std::strerror(error));
  // A device name that is not there (mistyped, or the adapter enumerated
  // under another number): the ports that are.
  if ((error == ENOENT || error == ENODEV || error == ENXIO) &&
      std::string_view(name).starts_with("/dev/")) {
    out.Printf(1, "%s", PortCandidatesText(ListSerialPorts(system, "/")).c_str());
  }
  if (error == EACCES) {
    const std::string what = std::string("COM-Port ") + name;
    out.Printf(1, "%s", AccessHint(system, what.c_str(), name).c_str());
  }
  return Result::Failure(Reason::PortOpen);
}

// The reason a settings call failed, on a line of its own; a device that is
// no terminal (a regular file, a FIFO, /dev/null) is named as such.
void ExplainSettingsFailure(Output& out, SystemInterface& system, const char* name, int fd,
                            int error) {
  name = name != nullptr ? name : "";
  if (!system.IsTerminal(fd)) {
    out.Printf(1,
                "COM-Port %s is not a terminal device (a serial port such as /dev/ttyUSB0 or "
                "/dev/ttyS0 is one)\n",
                name);
    return;
  }
  out.Printf(1, "COM-Port %s: %s\n", name, std::strerror(error));
}

}  // namespace

TtyBackend::TtyBackend(Output& out, SystemInterface& system, int fd, const char* name,
                       Ownership ownership)
    : out_(out), system_(system), fd_(fd), name_(name), ownership_(ownership) {}

TtyBackend::~TtyBackend() {
  if (ownership_ == Ownership::Borrowed) {
    return;
  }
  system_.FlushTerminal(fd_, TCOFLUSH);
  system_.FlushTerminal(fd_, TCIFLUSH);
  system_.SetTerminalSettings(fd_, TCSANOW, saved_settings_);
  ForgetSettingsToRestore(SettingsOwner::Port);
  RestoreLatency(system_, fd_);
  UnlockPort(system_, fd_);
  system_.Close(fd_);
}

Result TtyBackend::Open(Output& out, SystemInterface& system, const char* name,
                        const char* baud_text, std::unique_ptr<PortBackend>& opened) {
  // O_NONBLOCK so the open itself cannot wait for a carrier; blocking mode
  // is restored below once the port is ours.
  const int fd = system.Open(name, O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    // EBUSY: another program holds the port in exclusive mode.
    return RefuseOpen(out, system, name, errno, errno == EBUSY);
  }
  const int moved = MoveAboveStandardDescriptors(system, fd);
  // Before anything touches the line: a second program must not even flush
  // the first one's bytes.
  if (const int error = LockPort(out, system, moved); error != 0) {
    system.Close(moved);
    return RefuseOpen(out, system, name, error, true);
  }
  auto backend = std::make_unique<TtyBackend>(out, system, moved, name, Ownership::Owned);
  TtyBackend& tty = *backend;
  opened = std::move(backend);
  out.Printf(3, "COM-Port %s opened...\n", name);
  return tty.SetUp(baud_text);
}

Result TtyBackend::SetUp(const char* baud_text) {
  system_.FlushTerminal(fd_, TCOFLUSH);
  system_.FlushTerminal(fd_, TCIFLUSH);

  system_.SetNonBlocking(fd_, false);

  const bool have_saved = system_.GetTerminalSettings(fd_, saved_settings_) == 0;

  const std::optional<LineSpeed> speed = FindLineSpeed(baud_text);
  if (!speed) {
    out_.Printf(1, "unknown baudrate %s\n", baud_text);
    out_.Printf(1, "The baud rate must lie between %ld and %ld.\n", kLowestBaud, kHighestBaud);
    return Result::Failure(Reason::PortSettings);
  }

  // A rate without a termios constant is set as an arbitrary one once the
  // rest of the settings are in place; until then the line keeps its rate.
  settings_ = BuildPortSettings(system_, speed->Code != B0 ? speed->Code : B9600);
  system_.FlushTerminal(fd_, TCIFLUSH);

  // The backend keeps its own copy for the close; the snapshot's is for a
  // signal, when there is one to keep it.
  if (have_saved) {
    (void)RememberSettingsToRestore(SettingsOwner::Port, fd_, saved_settings_);
  }
  if (const int error = system_.SetTerminalSettings(fd_, TCSANOW, settings_); error != 0) {
    out_.Printf(1, "Could not change serial port behaviour (wrong baudrate?)\n");
    ExplainSettingsFailure(out_, system_, name_, fd_, error);
    return Result::Failure(Reason::PortSettings);
  }
  if (const Result rate = SetAndCheckRate(speed->Number, speed->Code); rate.Failed()) {
    return rate;
  }
  RequestLowLatency(out_, system_, fd_, name_);
  return Result::Success();
}

// Sets a rate without a termios constant, then reads back the rate the
// driver really runs at: a driver may refuse a rate or round it to what its
// clock divides to. More than 3 % off is refused, naming the rate offered.
Result TtyBackend::SetAndCheckRate(long asked, speed_t code) {
  if (code == B0) {
    if (const int error = SetArbitraryBaud(system_, fd_, asked); error != 0) {
      out_.Printf(1, "Could not change serial port behaviour (wrong baudrate?)\n");
      ExplainSettingsFailure(out_, system_, name_, fd_, error);
      return Result::Failure(Reason::PortSettings);
    }
    system_.GetTerminalSettings(fd_, settings_);
  }
  const long actual = ReadActualBaud(system_, fd_);
  baud_ = actual != 0 ? actual : asked;
  if (!WithinBaudTolerance(asked, baud_)) {
    out_.Printf(1, "COM-Port %s runs at %ld baud when asked for %ld: more than %ld %% off.\n",
                name_, baud_, asked, kBaudTolerancePercent);
    out_.Printf(1,
                "Its driver offers %ld baud there; give that rate, or one the adapter generates.\n",
                baud_);
    return Result::Failure(Reason::PortSettings);
  }
  return Result::Success();
}

std::optional<std::size_t> TtyBackend::WaitAndRead(std::span<std::byte> buffer,
                                                   std::uint32_t timeout_us, int& gone_error) {
  if (system_.WaitReadable(fd_, timeout_us) != 1) {
    return std::nullopt;
  }
  return ReadArrived(buffer, gone_error);
}

std::size_t TtyBackend::ReadArrived(std::span<std::byte> buffer, int& gone_error) {
  // A read that fails although the port was reported readable (a hang-up,
  // a signal) delivers nothing; it never becomes a negative length.
  const ssize_t got = system_.Read(fd_, buffer.data(), buffer.size());
  if (int error = 0; ReadShowsHangUp(system_, fd_, got, got < 0 ? errno : 0, error)) {
    gone_error = error;
  }
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t TtyBackend::BytesWaiting() {
  int waiting = 0;
  if (system_.BytesWaiting(fd_, waiting) != 0 || waiting <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(waiting);
}

bool TtyBackend::HasGone() { return PortHasGone(system_, fd_); }

int TtyBackend::Write(std::span<const std::byte> bytes) { return WriteAll(system_, fd_, bytes); }

bool TtyBackend::WriteFailureMeansGone(int error) const { return IsPortGoneError(error); }

const char* TtyBackend::GoneCause() const { return "was the USB adapter unplugged?"; }

void TtyBackend::ClearBuffers() {
  // TCSAFLUSH waits until queued output has gone out and discards input
  // received but not read; the settings themselves stay as they are.
  termios settings{};
  system_.GetTerminalSettings(fd_, settings);
  system_.SetTerminalSettings(fd_, TCSAFLUSH, settings);
  system_.SetTerminalSettings(fd_, TCSADRAIN, settings);
}

int TtyBackend::ChangeModemLines(ModemLineChange change, int lines) {
  return system_.ChangeModemLines(fd_, change, lines);
}

Result TtyBackend::SetSoftwareFlowControl(bool on) {
  if (const int error = system_.GetTerminalSettings(fd_, settings_); error != 0) {
    out_.Printf(1, "Could not get serial port behaviour\n");
    ExplainSettingsFailure(out_, system_, name_, fd_, error);
    return Result::Failure(Reason::PortSettings);
  }
  if (on) {
    // The kernel pauses on VSTOP and resumes on VSTART, which the port's
    // settings hold as XOFF and XON (never NUL, which the target may send).
    settings_.c_iflag |= IXON | IXOFF;
    settings_.c_cc[VSTART] = kXon;
    settings_.c_cc[VSTOP] = kXoff;
  } else {
    settings_.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  }
  if (const int error = system_.SetTerminalSettings(fd_, TCSANOW, settings_); error != 0) {
    out_.Printf(1, "Could not set serial port behaviour\n");
    ExplainSettingsFailure(out_, system_, name_, fd_, error);
    return Result::Failure(Reason::PortSettings);
  }
  // A target that sends XOFF and never XON would hold a blocking write for
  // ever; without blocking, a write waits for room at most the stall limit.
  system_.SetNonBlocking(fd_, on);
  return Result::Success();
}

}  // namespace korvane
