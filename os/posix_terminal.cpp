// Terminal settings and the serial, modem-line and GPIO driver controls, as
// the system gives them.
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "os/posix_system.h"

namespace korvane {

namespace {

// Maps a call's 0 or -1 to 0 or the error number; errno is read at once, because each call's
// result is handed straight in.
int ErrorOf(int result) { return result == 0 ? 0 : errno; }

}  // namespace

int PosixSystem::GetTerminalSettings(int fd, termios& settings) {
  return ErrorOf(::tcgetattr(fd, &settings));
}

int PosixSystem::SetTerminalSettings(int fd, int when, const termios& settings) {
  return ErrorOf(::tcsetattr(fd, when, &settings));
}

int PosixSystem::TerminalColumns(int fd) {
  winsize size{};
  // A failed query and a terminal that reports a width of 0 both give 0.
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

int PosixSystem::FlushTerminal(int fd, int queue) { return ErrorOf(::tcflush(fd, queue)); }

void PosixSystem::SetTerminalSpeed(termios& settings, speed_t speed) {
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
}

int PosixSystem::Termios2Ioctl(int fd, unsigned long request, void* settings) {
  // The request and the record pass through as given; the caller picks TCGETS2 or TCSETS2.
  return ErrorOf(::ioctl(fd, request, settings));
}

int PosixSystem::BytesWaiting(int fd, int& count) { return ErrorOf(::ioctl(fd, FIONREAD, &count)); }

int PosixSystem::SetExclusiveUse(int fd, bool on) {
  // TIOCEXCL and TIOCNXCL take no argument, so none is passed.
  return ErrorOf(::ioctl(fd, on ? TIOCEXCL : TIOCNXCL));
}

int PosixSystem::ChangeModemLines(int fd, ModemLineChange change, int lines) {
  // Only the bits in lines change: Set with TIOCM_DTR | TIOCM_RTS raises both and leaves the other
  // lines as they were; lines is passed by address.
  return ErrorOf(::ioctl(fd, change == ModemLineChange::Set ? TIOCMBIS : TIOCMBIC, &lines));
}

int PosixSystem::GetSerialInfo(int fd, serial_struct& info) {
  return ErrorOf(::ioctl(fd, TIOCGSERIAL, &info));
}

int PosixSystem::SetSerialInfo(int fd, const serial_struct& info) {
  return ErrorOf(::ioctl(fd, TIOCSSERIAL, &info));
}

int PosixSystem::GpioIoctl(int fd, unsigned long request, void* argument) {
  return ErrorOf(::ioctl(fd, request, argument));
}

}  // namespace korvane
