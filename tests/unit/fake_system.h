// Fakes of the operating-system seam (os/system_interface.h) for tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "os/posix_system.h"

namespace korvane::testing {

// Time that passes only on a clock of its own: pauses cost nothing, are
// recorded and move the clock on by their length. Waits for a descriptor
// are real (pseudo-terminals, pipes), but capped at `wait_cap_us`; a wait
// that runs out moves the clock on by the whole time-out it was given, as
// if it had waited it out. So a test whose peer answers at once, or never,
// may set the cap to 0: silences and stalls then cost no real time, while
// the code under test sees them last as long as it asked. Everything else
// is the real system. `on_sleep` runs at every pause, so a test can note
// what the pause follows.
class RecordingSystem : public PosixSystem {
 public:
  explicit RecordingSystem(std::uint32_t wait_cap_us = UINT32_MAX) : wait_cap_us_(wait_cap_us) {}

  int WaitReadable(int fd, std::uint32_t timeout_us) override {
    {
      std::lock_guard lock(mutex_);
      waits_.push_back(timeout_us);
    }
    const int ready = PosixSystem::WaitReadable(fd, std::min(timeout_us, wait_cap_us_));
    if (ready == 0) {
      Advance(std::chrono::microseconds(timeout_us));
    }
    return ready;
  }

  int WaitWritable(int fd, int timeout_ms) override {
    {
      std::lock_guard lock(mutex_);
      writable_waits_.push_back(timeout_ms);
    }
    const int ready = PosixSystem::WaitWritable(fd, CappedMs(timeout_ms));
    if (ready == 0 && timeout_ms > 0) {
      Advance(std::chrono::milliseconds(timeout_ms));
    }
    return ready;
  }

  int WaitEitherReadable(int first_fd, int second_fd, int timeout_ms, bool& first_ready,
                         bool& second_ready) override {
    // Without a limit the wait stays real: a capped one would only spin.
    const int ready = PosixSystem::WaitEitherReadable(
        first_fd, second_fd, timeout_ms < 0 ? timeout_ms : CappedMs(timeout_ms), first_ready,
        second_ready);
    if (ready == 0 && timeout_ms > 0) {
      Advance(std::chrono::milliseconds(timeout_ms));
    }
    return ready;
  }

  void SleepMicroseconds(std::uint32_t us) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(us);
    }
    Advance(std::chrono::microseconds(us));
    if (on_sleep) {
      on_sleep(us);
    }
  }

  std::chrono::nanoseconds MonotonicNow() override {
    std::lock_guard lock(mutex_);
    return start_ + elapsed_;
  }

  // Moves the clock on, as time passing outside the code under test.
  void Advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    elapsed_ += by;
  }

  std::vector<std::uint32_t> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  // The time-outs of the waits for reading (microseconds) and for writing
  // (milliseconds), in order.
  std::vector<std::uint32_t> Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  std::vector<int> WritableWaits() const {
    std::lock_guard lock(mutex_);
    return writable_waits_;
  }
  // The time the clock has moved on since construction.
  std::uint64_t ElapsedMicroseconds() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed_).count());
  }

  std::function<void(std::uint32_t)> on_sleep;

 private:
  int CappedMs(int timeout_ms) const {
    const auto cap_ms = static_cast<std::int64_t>(wait_cap_us_ / 1000U);
    return static_cast<int>(std::min<std::int64_t>(timeout_ms, cap_ms));
  }

  mutable std::mutex mutex_;
  std::uint32_t wait_cap_us_;
  std::vector<std::uint32_t> sleeps_;
  std::vector<std::uint32_t> waits_;
  std::vector<int> writable_waits_;
  // An hour in, so that nothing depends on the clock starting at 0.
  std::chrono::nanoseconds start_ = std::chrono::hours(1);
  std::chrono::nanoseconds elapsed_{0};
};

}  // namespace korvane::testing
