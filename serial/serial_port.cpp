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

#include "front/debug_output.h"
#include "front/process_exit.h"
#include "front/status.h"
#include "serial/baud_rate.h"
#include "serial/half_duplex.h"
#include "serial/low_latency.h"
#include "serial/port_lock.h"
#include "serial/settings_restore.h"
#include "serial/system_interface.h"
#include "serial/target_reset.h"
#include "serial/write_all.h"

namespace korvane {

namespace {

// One tenth of a second: with VMIN 0 a read returns as soon as a byte is
// there, or empty after this much silence.
constexpr cc_t kReadIntervalDeciseconds = 1;

// Pause after each block with "-writedelay", for slow targets and adapters
// that lose bytes when driven back to back.
constexpr std::uint32_t kWriteDelayUs = 100000;

// Keeps the port clear of descriptors 0 to 2: the console code reads and
// changes descriptor 0, so the port must never be taken for the keyboard.
int MoveAboveStandardDescriptors(int fd) {
  if (fd > STDERR_FILENO) {
    return fd;
  }
  const int moved = ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
  if (moved < 0) {
    return fd;
  }
  ::close(fd);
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
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  settings.c_cc[VTIME] = kReadIntervalDeciseconds;
  settings.c_cc[VMIN] = 0;
  return settings;
}

[[noreturn]] void RefuseOpen(const IspContext& context, int error, bool in_use) {
  DebugPrintf(1, "Can't open COM-Port %s ! (Error: %dd (0x%X))\n", context.SerialPortName, error,
              static_cast<unsigned>(error));
  if (in_use) {
    DebugPrintf(1, "COM-Port %s is in use by another program\n", context.SerialPortName);
  }
  ExitProcess(kExitPortOpen);
}

}  // namespace

void OpenSerialPort(IspContext& context) {
  // O_NONBLOCK so the open itself cannot wait for a carrier; blocking mode
  // is restored below once the port is ours.
  const int fd = ::open(context.SerialPortName, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // EBUSY: another program holds the port in exclusive mode.
    RefuseOpen(context, errno, errno == EBUSY);
  }
  context.SerialFd = MoveAboveStandardDescriptors(fd);
  // Before anything touches the line: a second program must not even flush
  // the first one's bytes.
  if (const int error = LockPort(context.SerialFd); error != 0) {
    ::close(context.SerialFd);
    context.SerialFd = -1;
    RefuseOpen(context, error, true);
  }
  DebugPrintf(3, "COM-Port %s opened...\n", context.SerialPortName);

  ::tcflush(context.SerialFd, TCOFLUSH);
  ::tcflush(context.SerialFd, TCIFLUSH);

  const int status_flags = ::fcntl(context.SerialFd, F_GETFL);
  if (status_flags != -1) {
    ::fcntl(context.SerialFd, F_SETFL, status_flags & ~O_NONBLOCK);
  }

  const bool have_saved = ::tcgetattr(context.SerialFd, &context.SavedPortSettings) == 0;

  const std::optional<LineSpeed> speed = FindLineSpeed(context.BaudRateText);
  if (!speed) {
    DebugPrintf(1, "unknown baudrate %s\n", context.BaudRateText);
    ExitProcess(kExitPortSettings);
  }

  context.PortSettings = BuildPortSettings(speed->Code);
  ::tcflush(context.SerialFd, TCIFLUSH);

  if (have_saved) {
    RememberSettingsToRestore(SettingsOwner::Port, context.SerialFd, context.SavedPortSettings);
  }
  if (::tcsetattr(context.SerialFd, TCSANOW, &context.PortSettings) != 0) {
    DebugPrintf(1, "Could not change serial port behaviour (wrong baudrate?)\n");
    ExitProcess(kExitPortSettings);
  }
  RequestLowLatency(context);
}

void CloseSerialPort(IspContext& context) {
  // A boot-loader-enable line still held ("-boothold" on a failed download)
  // is let go while the port, whose modem line it may be, is still open.
  ReleaseBootLoaderEnable(context);
  if (context.SerialFd < 0) {
    return;
  }
  ::tcflush(context.SerialFd, TCOFLUSH);
  ::tcflush(context.SerialFd, TCIFLUSH);
  ::tcsetattr(context.SerialFd, TCSANOW, &context.SavedPortSettings);
  ForgetSettingsToRestore(SettingsOwner::Port);
  RestoreLatency(context);
  UnlockPort(context.SerialFd);
  ::close(context.SerialFd);
  context.SerialFd = -1;
}

void SendComPortBlock(IspContext& context, const void* data, std::size_t count) {
  DumpString(4, data, count, "Sending ");
  const std::span<const std::byte> bytes(static_cast<const std::byte*>(data), count);
  // One-wire and K-Line adapters hear every byte sent: the reflection is
  // taken off the line before anyone reads an answer.
  const bool reflected = context.HalfDuplex && count > 0;
  if (reflected) {
    SetAsideWaitingInput(context);
  }
  if (const int error = WriteAll(context.SerialFd, bytes); error != 0) {
    DebugPrintf(1, "Write to COM-Port failed: %s\n", std::strerror(error));
  }
  if (reflected) {
    DropReflection(context, bytes);
  }
  if (context.WriteDelay) {
    System().SleepMicroseconds(kWriteDelayUs);
  }
}

void SendComPort(IspContext& context, const char* text) {
  SendComPortBlock(context, text, std::strlen(text));
}

void ControlXonXoffSerialPort(IspContext& context, std::uint8_t on) {
  if (::tcgetattr(context.SerialFd, &context.PortSettings) != 0) {
    DebugPrintf(1, "Could not get serial port behaviour\n");
    ExitProcess(kExitPortSettings);
  }
  if (on) {
    context.PortSettings.c_iflag |= IXON | IXOFF;
  } else {
    context.PortSettings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  }
  if (::tcsetattr(context.SerialFd, TCSANOW, &context.PortSettings) != 0) {
    DebugPrintf(1, "Could not set serial port behaviour\n");
    ExitProcess(kExitPortSettings);
  }
}

}  // namespace korvane
