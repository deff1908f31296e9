#include "base/system_interface.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace {

class PosixSystemInterface final : public SystemInterface {
 public:
  int WaitReadable(int fd, std::uint32_t timeout_us) override {
    // poll() rather than select(): an fd_set cannot hold a descriptor of
    // 1024 or more, and the answer is the same.
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    const timespec timeout{static_cast<time_t>(timeout_us / 1000000U),
                           static_cast<long>(timeout_us % 1000000U) * 1000L};
    const int ready = ppoll(&entry, 1, &timeout, nullptr);
    return ready > 0 ? 1 : ready;
  }

  void SleepMicroseconds(std::uint32_t us) override {
    // usleep() may refuse a second or more; split long pauses.
    while (us >= 1000000U) {
      sleep(1);
      us -= 1000000U;
    }
    if (us > 0) {
      usleep(us);
    }
  }

  std::time_t NowSeconds() override { return std::time(nullptr); }
};

PosixSystemInterface posix_system;
SystemInterface* current_system = &posix_system;

}  // namespace

int SystemInterface::WaitEitherReadable(int first_fd, int second_fd, int timeout_ms,
                                        bool& first_ready, bool& second_ready) {
  pollfd entries[2] = {{first_fd, POLLIN, 0}, {second_fd, POLLIN, 0}};
  const int ready = ::poll(entries, 2, timeout_ms);
  constexpr short kReadable = POLLIN | POLLHUP | POLLERR | POLLNVAL;
  // poll() ignores negative descriptors and leaves their revents 0.
  first_ready = ready > 0 && (entries[0].revents & kReadable) != 0;
  second_ready = ready > 0 && (entries[1].revents & kReadable) != 0;
  return ready;
}

int SystemInterface::GetSerialInfo(int fd, serial_struct& info) {
  return ::ioctl(fd, TIOCGSERIAL, &info) == 0 ? 0 : errno;
}

int SystemInterface::SetSerialInfo(int fd, const serial_struct& info) {
  return ::ioctl(fd, TIOCSSERIAL, &info) == 0 ? 0 : errno;
}

int SystemInterface::GpioIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument) == 0 ? 0 : errno;
}

SystemInterface& System() { return *current_system; }

SystemInterface& PosixSystem() { return posix_system; }

ScopedSystemOverride::ScopedSystemOverride(SystemInterface& replacement)
    : previous_(current_system) {
  current_system = &replacement;
}

ScopedSystemOverride::~ScopedSystemOverride() { current_system = previous_; }

}  // namespace korvane
