// Waits for descriptors, pauses and the clock, as the system gives them.
// poll() rather than select() throughout: an fd_set cannot hold a
// descriptor of 1024 or more, and the answer is the same.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "os/posix_system.h"

namespace korvane {

int PosixSystem::WaitReadable(int fd, std::uint32_t timeout_us) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  const timespec timeout{static_cast<time_t>(timeout_us / 1000000U),
                         static_cast<long>(timeout_us % 1000000U) * 1000L};
  const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
  return ready > 0 ? 1 : ready;
}

int PosixSystem::WaitWritable(int fd, int timeout_ms) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLOUT;
  const int ready = ::poll(&entry, 1, timeout_ms);
  return ready > 0 ? 1 : ready;
}

int PosixSystem::WaitEitherReadable(int first_fd, int second_fd, int timeout_ms, bool& first_ready,
                                    bool& second_ready) {
  pollfd entries[2] = {{first_fd, POLLIN, 0}, {second_fd, POLLIN, 0}};
  const int ready = ::poll(entries, 2, timeout_ms);
  constexpr short kReadable = POLLIN | POLLHUP | POLLERR | POLLNVAL;
  // poll() ignores negative descriptors and leaves their revents 0.
  first_ready = ready > 0 && (entries[0].revents & kReadable) != 0;
  second_ready = ready > 0 && (entries[1].revents & kReadable) != 0;
  return ready;
}

bool PosixSystem::HungUp(int fd) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void PosixSystem::SleepMicroseconds(std::uint32_t us) {
  // usleep() may refuse a second or more; split long pauses.
  while (us >= 1000000U) {
    ::sleep(1);
    us -= 1000000U;
  }
  if (us > 0) {
    ::usleep(us);
  }
}

std::chrono::nanoseconds PosixSystem::WallClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds PosixSystem::MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace korvane
