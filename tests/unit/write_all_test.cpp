// WriteAll against a scripted descriptor at the system seam: what each
// write takes, and what each wait for room sees, on a clock that moves only
// as the script says. The stall limit is the seam's monotonic clock, so ten
// seconds of refusal cost no real time.
#include "os/write_all.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "os/posix_system.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;

// What the next write does: takes up to `take` bytes, or fails with `error`
// (EAGAIN: no room).
struct WriteStep {
  std::size_t take = 0;
  int error = 0;
};
WriteStep Takes(std::size_t count) { return {count, 0}; }
const WriteStep kNoRoom{0, EAGAIN};

// What the next wait for room sees: room `after` so long (never, when
// negative), or a signal after so long.
struct WaitStep {
  int after_ms = -1;
  bool interrupted = false;
};
WaitStep RoomAfter(int ms) { return {ms, false}; }
WaitStep InterruptedAfter(int ms) { return {ms, true}; }
const WaitStep kNeverRoom{-1, false};

class ScriptedDescriptor final : public PosixSystem {
 public:
  ScriptedDescriptor(std::vector<WriteStep> writes, std::vector<WaitStep> waits)
      : writes_(writes.begin(), writes.end()), waits_(waits.begin(), waits.end()) {}

  ssize_t Write(int, const void* bytes, std::size_t count) override {
    if (writes_.empty()) {
      ADD_FAILURE() << "a write beyond the script";
      errno = EIO;
      return -1;
    }
    const WriteStep step = writes_.front();
    writes_.pop_front();
    if (step.error != 0) {
      errno = step.error;
      return -1;
    }
    const std::size_t taken = std::min(step.take, count);
    written_.append(static_cast<const char*>(bytes), taken);
    return static_cast<ssize_t>(taken);
  }

  int WaitWritable(int, int timeout_ms) override {
    timeouts_.push_back(timeout_ms);
    if (waits_.empty()) {
      ADD_FAILURE() << "a wait beyond the script";
      return -1;
    }
    const WaitStep step = waits_.front();
    waits_.pop_front();
    if (step.after_ms < 0 || step.after_ms > timeout_ms) {
      now_ += milliseconds(timeout_ms);
      return 0;
    }
    now_ += milliseconds(step.after_ms);
    if (step.interrupted) {
      errno = EINTR;
      return -1;
    }
    return 1;
  }

  std::chrono::nanoseconds MonotonicNow() override { return now_; }

  const std::string& Written() const { return written_; }
  const std::vector<int>& Timeouts() const { return timeouts_; }
  bool ScriptDone() const { return writes_.empty() && waits_.empty(); }

 private:
  std::deque<WriteStep> writes_;
  std::deque<WaitStep> waits_;
  std::string written_;
  std::vector<int> timeouts_;
  std::chrono::nanoseconds now_ = std::chrono::hours(1);
};

TEST(WriteAllTest, TheStallLimitCountsOnTheMonotonicClockFromTheLastByteTaken) {
  struct Row {
    const char* name;
    std::vector<WriteStep> writes;
    std::vector<WaitStep> waits;
    int result;
    std::string written;
    std::vector<int> timeouts;  // of the waits for room, in milliseconds
  };
  const Row kRows[] = {
      {"taken at once", {Takes(3)}, {}, 0, "abc", {}},
      {"short writes", {Takes(1), Takes(1), Takes(1)}, {}, 0, "abc", {}},
      {"room just within the limit", {kNoRoom, Takes(3)}, {RoomAfter(9999)}, 0, "abc", {10000}},
      {"no room: one wait of the whole limit", {kNoRoom}, {kNeverRoom}, ETIMEDOUT, "", {10000}},
      {"every byte taken starts the limit afresh",
       {Takes(1), kNoRoom, Takes(1), kNoRoom, Takes(1)},
       {RoomAfter(6000), RoomAfter(6000)},
       0,
       "abc",
       {10000, 10000}},
      {"room reported but none taken: the rest of the limit",
       {kNoRoom, kNoRoom},
       {RoomAfter(6000), kNeverRoom},
       ETIMEDOUT,
       "",
       {10000, 4000}},
      {"a signal in the wait: the rest of the limit",
       {kNoRoom, Takes(3)},
       {InterruptedAfter(2500), RoomAfter(1000)},
       0,
       "abc",
       {10000, 7500}},
      {"a write that fails otherwise ends it with its error", {Takes(1), {0, EIO}}, {}, EIO, "a",
       {}},
      {"a write taking nothing waits like one refused", {Takes(0), Takes(3)}, {RoomAfter(10)}, 0,
       "abc", {10000}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScriptedDescriptor descriptor(row.writes, row.waits);
    const std::string block = "abc";
    EXPECT_EQ(WriteAll(descriptor, 7, std::as_bytes(std::span(block.data(), block.size()))),
              row.result)
        << std::strerror(row.result);
    EXPECT_EQ(descriptor.Written(), row.written);
    EXPECT_EQ(descriptor.Timeouts(), row.timeouts);
    EXPECT_TRUE(descriptor.ScriptDone());
  }
}

}  // namespace
}  // namespace korvane
