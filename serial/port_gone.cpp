#include "serial/port_gone.h"

#include <poll.h>

namespace korvane {

bool PortHasGone(int fd) {
  if (fd < 0) return true;
  pollfd entry{fd, POLLIN | POLLOUT, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace korvane
