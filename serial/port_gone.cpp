#include "serial/port_gone.h"

#include <poll.h>

#include <cerrno>

namespace korvane {

namespace {

// A zero-time look at the port: a hung-up tty reports POLLHUP (and
// POLLERR once its driver is gone) to every poll from then on.
bool HungUp(int fd) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool PortHasGone(int fd) { return fd < 0 || HungUp(fd); }

bool IsPortGoneError(int error) {
  // EIO: the tty was hung up; ENXIO/ENODEV: the USB device was unbound.
  return error == EIO || error == ENXIO || error == ENODEV;
}

bool ReadShowsHangUp(int fd, ssize_t got, int read_error, int& error) {
  if (got > 0) {
    return false;
  }
  if (got < 0 && IsPortGoneError(read_error)) {
    error = read_error;
    return true;
  }
  // A hung-up tty reads as end of file.
  if (got == 0 && HungUp(fd)) {
    error = EIO;
    return true;
  }
  return false;
}

}  // namespace korvane
