#include "serial/port_gone.h"

#include <cerrno>

#include "os/system_interface.h"

namespace korvane {

// A hung-up tty reports POLLHUP (and POLLERR once its driver is gone) to
// every look from then on.
bool PortHasGone(SystemInterface& system, int fd) { return fd < 0 || system.HungUp(fd); }

bool IsPortGoneError(int error) {
  // EIO: the tty was hung up; ENXIO/ENODEV: the USB device was unbound.
  return error == EIO || error == ENXIO || error == ENODEV;
}

bool ReadShowsHangUp(SystemInterface& system, int fd, ssize_t got, int read_error, int& error) {
  if (got > 0) {
    return false;
  }
  if (got < 0 && IsPortGoneError(read_error)) {
    error = read_error;
    return true;
  }
  // A hung-up tty reads as end of file.
  if (got == 0 && system.HungUp(fd)) {
    error = EIO;
    return true;
  }
  return false;
}

}  // namespace korvane
