#include "os/write_all.h"

#include <cerrno>
#include <chrono>
#include <optional>

#include "os/system_interface.h"

namespace korvane {

namespace {

constexpr std::chrono::milliseconds kWriteStallLimit{kWriteStallLimitMs};

// Waits until `fd` takes output again, the stall limit counted on the
// monotonic clock from `stalled_since`, when the descriptor last took a
// byte. Returns 0 when there is room, ETIMEDOUT when the limit passed
// without it, or the errno of a failed wait.
int WaitForRoom(SystemInterface& system, int fd, std::chrono::nanoseconds stalled_since) {
  for (;;) {
    const std::chrono::nanoseconds stalled = system.MonotonicNow() - stalled_since;
    if (stalled >= kWriteStallLimit) {
      return ETIMEDOUT;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kWriteStallLimit - stalled);
    const int ready = system.WaitWritable(fd, static_cast<int>(left.count()));
    if (ready > 0) {
      return 0;
    }
    if (ready < 0 && errno != EINTR) {
      return errno;
    }
    // A time-out, or a signal: the clock tells whether the limit has passed.
  }
}

}  // namespace

int WriteAll(SystemInterface& system, int fd, std::span<const std::byte> bytes) {
  std::size_t done = 0;
  // Set while the descriptor takes nothing: when that began.
  std::optional<std::chrono::nanoseconds> stalled_since;
  while (done < bytes.size()) {
    const ssize_t written = system.Write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      stalled_since.reset();
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return errno;
    }
    // EAGAIN, or a write that took nothing: wait for room, bounded.
    if (!stalled_since) {
      stalled_since = system.MonotonicNow();
    }
    if (const int error = WaitForRoom(system, fd, *stalled_since); error != 0) {
      return error;
    }
  }
  return 0;
}

}  // namespace korvane
