#include "base/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace {

// Waits until `fd` takes output again. Returns 0 when it does, ETIMEDOUT
// when the stall limit passed without room, or the errno of a failed wait.
int WaitWritable(int fd) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLOUT;
  for (;;) {
    const int ready = ::poll(&entry, 1, kWriteStallLimitMs);
    if (ready > 0) {
      return 0;
    }
    if (ready == 0) {
      return ETIMEDOUT;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace

int WriteAll(int fd, std::span<const std::byte> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return errno;
    }
    // EAGAIN, or a write that took nothing: wait for room, bounded.
    if (const int error = WaitWritable(fd); error != 0) {
      return error;
    }
  }
  return 0;
}

}  // namespace korvane
