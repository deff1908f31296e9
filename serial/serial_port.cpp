// The serial port: raw 8N1 at a fixed speed, input flow control (IXOFF) so
// the host never overruns its own receive buffer, and output flow control
// (IXON) only when a protocol asks for it, because the NXP boot ROM may send
// XOFF/XON (0x13/0x11) in its ASCII dialogue but the ADuC70xx loader's binary
// packets may hold those bytes as data.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "base/debug_output.h"
#include "base/result.h"
#include "serial/access_hint.h"
#include "serial/arbitrary_baud.h"
#include "serial/baud_rate.h"
#include "serial/low_latency.h"
#include "serial/network_port.h"
#include "serial/port_gone.h"
#include "serial/port_lock.h"
#include "process/settings_restore.h"
#include "os/system_interface.h"
#include "os/write_all.h"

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
int MoveAboveStandardDescriptors(int fd) {
  if (fd > STDERR_FILENO) {
    return fd;
  }
  const int moved = System().DuplicateAbove(fd, STDERR_FILENO + 1);
  if (moved < 0) {
    return fd;
  }
  System().Close(fd);
  return moved;
}

// Raw 8N1 at `speed` with the receiver on and the modem status lines
// ignored (CLOCAL: a target with no DCD wiring must not block the open or
// hang the line up). IGNPAR drops bytes with framing errors that a target
// emits while it comes out of reset. No HUPCL: closing must not drop DTR,
// which boards may have wired to the target's reset.
termios BuildPortSettings(speed_t speed) {
  termios settings{};
  settings.c_iflag = IGNPAR | IXOFF;
  settings.c_oflag = 0;
  settings.c_cflag = CS8 | CREAD | CLOCAL;
  settings.c_lflag = 0;
  settings.c_line = 0;
  System().SetTerminalSpeed(settings, speed);
  settings.c_cc[VTIME] = kReadIntervalDeciseconds;
  settings.c_cc[VMIN] = 0;
  // With IXOFF the kernel sends VSTOP when its input buffer is nearly full
  // and VSTART when it has room again; left 0, those would be NUL bytes
  // slipped into whatever korvane is sending, a command or a write's data.
  settings.c_cc[VSTART] = kXon;
  settings.c_cc[VSTOP] = kXoff;
  return settings;
}

Result RefuseOpen(const char* name, int error, bool in_use) {
  DebugPrintf(1, "Can't open COM-Port %s ! (Error: %dd (0x%X))\n", name, error,
              static_cast<unsigned>(error));
  if (in_use) {
    DebugPrintf(1, "COM-Port %s is in use by another program\n", name);
    return Result::Failure(Reason::PortOpen);
  }
  DebugPrintf(1, "COM-Port %s: %s\n", name, std::strerror(error));
  if (error == EACCES) {
    const std::string what = std::string("COM-Port ") + name;
    DebugPrintf(1, "%s", AccessHint(what.c_str(), name).c_str());
  }
  return Result::Failure(Reason::PortOpen);
}

// The reason a settings call failed, on a line of its own; a device that is
// no terminal (a regular file, a FIFO, /dev/null) is named as such.
void ExplainSettingsFailure(const char* name, int fd, int error) {
  name = name != nullptr ? name : "";
  if (!System().IsTerminal(fd)) {
    DebugPrintf(1, "COM-Port %s is not a terminal device (a serial port such as /dev/ttyUSB0 or /dev/ttyS0 is one)\n",
                name);
    return;
  }
  DebugPrintf(1, "COM-Port %s: %s\n", name, std::strerror(error));
}

// Sets a rate without a termios constant, then reads back the rate the
// driver really runs at: a driver may refuse a rate or round it to what its
// clock divides to. More than 3 % off is refused, naming the rate offered.
Result SetAndCheckRate(SerialPort& port, long asked, speed_t code) {
  if (code == B0) {
    if (const int error = SetArbitraryBaud(port.SerialFd, asked); error != 0) {
      DebugPrintf(1, "Could not change serial port behaviour (wrong baudrate?)\n");
      ExplainSettingsFailure(port.SerialPortName, port.SerialFd, error);
      return Result::Failure(Reason::PortSettings);
    }
    System().GetTerminalSettings(port.SerialFd, port.PortSettings);
  }
  const long actual = ReadActualBaud(port.SerialFd);
  port.Baud = actual != 0 ? actual : asked;
  if (!WithinBaudTolerance(asked, port.Baud)) {
    DebugPrintf(1, "COM-Port %s runs at %ld baud when asked for %ld: more than %ld %% off.\n",
                port.SerialPortName, port.Baud, asked, kBaudTolerancePercent);
    DebugPrintf(1, "Its driver offers %ld baud there; give that rate, or one the adapter generates.\n",
                port.Baud);
    return Result::Failure(Reason::PortSettings);
  }
  return Result::Success();
}

// Connects to the server of a network port. Unlike a tty it has no local
// settings to save or lock: the server owns the serial port and lets one
// client at a time have it. Over RFC 2217 the rate is asked for and the
// rate the server reports setting is held to the same 3 % as a driver's.
Result OpenNetworkPort(SerialPort& port, const PortOptions& options, const LineSpeed& speed) {
  const char* name = options.SerialPortName;
  const std::optional<NetworkAddress> address = ParseNetworkAddress(name);
  if (!address) {
    // CheckPortName refused it already; a caller that did not ask is told.
    DebugPrintf(1, "COM-Port %s: a network port is written rfc2217://HOST:PORT or tcp://HOST:PORT\n",
                name);
    return Result::Failure(Reason::PortOpen);
  }
  auto network = std::make_unique<NetworkPort>();
  std::string refusal;
  if (const int error = network->Connect(*address, refusal); error != 0) {
    DebugPrintf(1, "Can't open COM-Port %s ! (Error: %dd (0x%X))\n", name, error,
                static_cast<unsigned>(error));
    DebugPrintf(1, "COM-Port %s: %s\n", name, refusal.c_str());
    return Result::Failure(Reason::PortOpen);
  }
  port.SerialFd = network->Descriptor();
  port.Network = std::move(network);
  DebugPrintf(3, "COM-Port %s opened...\n", name);
  if (address->Protocol == NetworkProtocol::RawTcp) {
    // The server's serial port runs at whatever rate it was set up with.
    port.Baud = speed.Number;
    return Result::Success();
  }
  const std::optional<std::uint32_t> reported =
      port.Network->SetBaud(static_cast<std::uint32_t>(speed.Number));
  if (!reported) {
    DebugPrintf(1, "COM-Port %s: the server did not confirm the baud rate (RFC 2217 "
                "COM-PORT-OPTION); for a server without it, use tcp://HOST:PORT\n", name);
    return Result::Failure(Reason::PortSettings);
  }
  port.Baud = static_cast<long>(*reported);
  if (!WithinBaudTolerance(speed.Number, port.Baud)) {
    DebugPrintf(1, "COM-Port %s runs at %ld baud when asked for %ld: more than %ld %% off.\n",
                name, port.Baud, speed.Number, kBaudTolerancePercent);
    return Result::Failure(Reason::PortSettings);
  }
  port.Network->DiscardInput();
  return Result::Success();
}

}  // namespace

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { CloseSerialPort(*this); }

bool CheckPortName(const char* name, bool modem_lines) {
  if (name == nullptr || !IsNetworkPortName(name)) {
    return true;
  }
  const std::optional<NetworkAddress> address = ParseNetworkAddress(name);
  if (!address) {
    DebugPrintf(1, "COM-Port %s: a network port is written rfc2217://HOST:PORT or tcp://HOST:PORT "
                "(an IPv6 host in brackets, a port from 1 to 65535)\n", name);
    return false;
  }
  if (modem_lines && address->Protocol == NetworkProtocol::RawTcp) {
    DebugPrintf(1, "-control: %s is a raw TCP connection without modem lines (DTR/RTS); use "
                "rfc2217://%s, or -gpiorst<n> -gpioisp<n>\n", name,
                std::string_view(name).substr(std::string_view("tcp://").size()).data());
    return false;
  }
  return true;
}

Result OpenSerialPort(SerialPort& port, const PortOptions& options) {
  port.SerialPortName = options.SerialPortName;
  port.WriteDelay = options.WriteDelay;
  port.HalfDuplex = options.HalfDuplex;
  if (IsNetworkPortName(options.SerialPortName)) {
    const std::optional<LineSpeed> speed = FindLineSpeed(options.BaudRateText);
    if (!speed) {
      DebugPrintf(1, "unknown baudrate %s\n", options.BaudRateText);
      DebugPrintf(1, "The baud rate must lie between %ld and %ld.\n", kLowestBaud, kHighestBaud);
      return Result::Failure(Reason::PortSettings);
    }
    return OpenNetworkPort(port, options, *speed);
  }
  // O_NONBLOCK so the open itself cannot wait for a carrier; blocking mode
  // is restored below once the port is ours.
  SystemInterface& system = System();
  const int fd = system.Open(options.SerialPortName, O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    // EBUSY: another program holds the port in exclusive mode.
    return RefuseOpen(options.SerialPortName, errno, errno == EBUSY);
  }
  const int moved = MoveAboveStandardDescriptors(fd);
  // Before anything touches the line: a second program must not even flush
  // the first one's bytes.
  if (const int error = LockPort(moved); error != 0) {
    system.Close(moved);
    return RefuseOpen(options.SerialPortName, error, true);
  }
  port.SerialFd = moved;
  DebugPrintf(3, "COM-Port %s opened...\n", options.SerialPortName);

  system.FlushTerminal(port.SerialFd, TCOFLUSH);
  system.FlushTerminal(port.SerialFd, TCIFLUSH);

  system.SetNonBlocking(port.SerialFd, false);

  const bool have_saved = system.GetTerminalSettings(port.SerialFd, port.SavedPortSettings) == 0;

  const std::optional<LineSpeed> speed = FindLineSpeed(options.BaudRateText);
  if (!speed) {
    DebugPrintf(1, "unknown baudrate %s\n", options.BaudRateText);
    DebugPrintf(1, "The baud rate must lie between %ld and %ld.\n", kLowestBaud, kHighestBaud);
    return Result::Failure(Reason::PortSettings);
  }

  // A rate without a termios constant is set as an arbitrary one once the
  // rest of the settings are in place; until then the line keeps its rate.
  port.PortSettings = BuildPortSettings(
      speed->Code != B0 ? speed->Code : B9600);
  system.FlushTerminal(port.SerialFd, TCIFLUSH);

  if (have_saved) {
    RememberSettingsToRestore(SettingsOwner::Port, port.SerialFd, port.SavedPortSettings);
  }
  if (const int error = system.SetTerminalSettings(port.SerialFd, TCSANOW, port.PortSettings);
      error != 0) {
    DebugPrintf(1, "Could not change serial port behaviour (wrong baudrate?)\n");
    ExplainSettingsFailure(port.SerialPortName, port.SerialFd, error);
    return Result::Failure(Reason::PortSettings);
  }
  if (const Result rate = SetAndCheckRate(port, speed->Number, speed->Code); rate.Failed()) {
    return rate;
  }
  RequestLowLatency(port.SerialFd, port.SerialPortName);
  return Result::Success();
}

void CloseSerialPort(SerialPort& port) {
  if (port.Network) {
    // Closing the connection is all: the server puts its port back.
    port.Network.reset();
    port.SerialFd = -1;
    port.Line = HalfDuplexLine{};
    port.ResidualAnswer.clear();
    port.GoneError = 0;
    port.Baud = 0;
    port.EchoOff = false;
    return;
  }
  if (port.SerialFd < 0) {
    return;
  }
  SystemInterface& system = System();
  system.FlushTerminal(port.SerialFd, TCOFLUSH);
  system.FlushTerminal(port.SerialFd, TCIFLUSH);
  system.SetTerminalSettings(port.SerialFd, TCSANOW, port.SavedPortSettings);
  ForgetSettingsToRestore(SettingsOwner::Port);
  RestoreLatency(port.SerialFd);
  UnlockPort(port.SerialFd);
  system.Close(port.SerialFd);
  port.SerialFd = -1;
  port.Line = HalfDuplexLine{};
  port.ResidualAnswer.clear();
  port.GoneError = 0;
  port.Baud = 0;
  port.EchoOff = false;
}

void NotePortGone(SerialPort& port, int error) {
  if (port.GoneError != 0) {
    return;
  }
  port.GoneError = error;
  if (port.Network) {
    DebugPrintf(1, "COM-Port %s went away (%s): the connection to its server was closed\n",
                port.SerialPortName ? port.SerialPortName : "", std::strerror(error));
    return;
  }
  DebugPrintf(1, "COM-Port %s went away (%s): was the USB adapter unplugged?\n",
              port.SerialPortName ? port.SerialPortName : "", std::strerror(error));
}

int ChangePortModemLines(SerialPort& port, ModemLineChange change, int lines) {
  if (port.Network) {
    return port.Network->ChangeModemLines(change, lines);
  }
  return System().ChangeModemLines(port.SerialFd, change, lines);
}

Result ControlXonXoffSerialPort(SerialPort& port, bool on) {
  if (port.Network) {
    // XON and XOFF come through the byte stream: the network port pauses
    // its sending on them itself, as the kernel does for a tty.
    port.Network->SetSoftwareFlowControl(on);
    return Result::Success();
  }
  SystemInterface& system = System();
  if (const int error = system.GetTerminalSettings(port.SerialFd, port.PortSettings); error != 0) {
    DebugPrintf(1, "Could not get serial port behaviour\n");
    ExplainSettingsFailure(port.SerialPortName, port.SerialFd, error);
    return Result::Failure(Reason::PortSettings);
  }
  if (on) {
    // The kernel pauses on VSTOP and resumes on VSTART, which the port's
    // settings hold as XOFF and XON (never NUL, which the target may send).
    port.PortSettings.c_iflag |= IXON | IXOFF;
    port.PortSettings.c_cc[VSTART] = kXon;
    port.PortSettings.c_cc[VSTOP] = kXoff;
  } else {
    port.PortSettings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  }
  if (const int error = system.SetTerminalSettings(port.SerialFd, TCSANOW, port.PortSettings);
      error != 0) {
    DebugPrintf(1, "Could not set serial port behaviour\n");
    ExplainSettingsFailure(port.SerialPortName, port.SerialFd, error);
    return Result::Failure(Reason::PortSettings);
  }
  // A target that sends XOFF and never XON would hold a blocking write for
  // ever; without blocking, a write waits for room at most the stall limit.
  system.SetNonBlocking(port.SerialFd, on);
  return Result::Success();
}

}  // namespace korvane
