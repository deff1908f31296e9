// Fakes of the operating-system seam (serial/system_interface.h) for tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

#include "base/system_interface.h"

namespace korvane::testing {

// Pauses cost nothing and are recorded; the seconds clock follows the
// recorded pauses. Waits for a descriptor are real, capped at
// `wait_cap_us` (a test whose peer always answers at once may shorten the
// 0.5 s silence this way). `on_sleep` runs at every pause, so a test can
// note what the pause follows.
class RecordingSystem : public SystemInterface {
 public:
  explicit RecordingSystem(std::uint32_t wait_cap_us = UINT32_MAX) : wait_cap_us_(wait_cap_us) {}

  int WaitReadable(int fd, std::uint32_t timeout_us) override {
    {
      std::lock_guard lock(mutex_);
      waits_.push_back(timeout_us);
    }
    return PosixSystem().WaitReadable(fd, timeout_us < wait_cap_us_ ? timeout_us : wait_cap_us_);
  }

  void SleepMicroseconds(std::uint32_t us) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(us);
      elapsed_us_ += us;
    }
    if (on_sleep) {
      on_sleep(us);
    }
  }

  std::time_t NowSeconds() override {
    std::lock_guard lock(mutex_);
    return start_seconds_ + static_cast<std::time_t>(elapsed_us_ / 1000000U);
  }

  std::vector<std::uint32_t> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::vector<std::uint32_t> Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  std::uint64_t ElapsedMicroseconds() const {
    std::lock_guard lock(mutex_);
    return elapsed_us_;
  }

  std::function<void(std::uint32_t)> on_sleep;

 private:
  mutable std::mutex mutex_;
  std::uint32_t wait_cap_us_;
  std::vector<std::uint32_t> sleeps_;
  std::vector<std::uint32_t> waits_;
  std::uint64_t elapsed_us_ = 0;
  std::time_t start_seconds_ = 1700000000;
};

}  // namespace korvane::testing
