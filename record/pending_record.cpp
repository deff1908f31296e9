// Everything here but WriteForSignal runs in the main flow. The handler
// touches only the record's prepared buffer and the lock-free counters of
// the run's facts (record/run_facts.h), formats numbers by hand, and calls
// clock_gettime and write, both async-signal-safe; so it reaches past the
// system seam.
#include "record/pending_record.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "base/status.h"

namespace korvane {

namespace {

// Room behind the head for the fields the handler adds.
constexpr std::size_t kTailRoom = 512;

// A small writer into the record's buffer: no allocation, no locale.
class TailWriter {
 public:
  TailWriter(char* text, std::size_t at, std::size_t capacity)
      : text_(text), at_(at), capacity_(capacity) {}

  void Text(const char* piece) {
    for (; *piece != '\0'; ++piece) Char(*piece);
  }
  void Char(char c) {
    if (at_ < capacity_) text_[at_++] = c;
  }
  void Number(std::uint64_t value) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) Char(digits[--count]);
  }
  std::size_t Length() const { return at_; }

 private:
  char* text_;
  std::size_t at_;
  std::size_t capacity_;
};

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal";
  }
}

}  // namespace

void PendingRecord::Prepare(int fd, std::string_view head, std::chrono::nanoseconds started) {
  const int spare = 1 - buffer_in_force_;
  const std::size_t capacity = head.size() + kTailRoom;
  buffers_[spare] = std::make_unique<char[]>(capacity);
  head.copy(buffers_[spare].get(), head.size());
  active_ = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = fd;
  text_ = buffers_[spare].get();
  head_length_ = head.size();
  capacity_ = capacity;
  started_ns_ = started.count();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  active_ = 1;
  buffer_in_force_ = spare;
}

void PendingRecord::Forget() {
  active_ = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool PendingRecord::WriteForSignal(int signal_number) {
  if (!active_) {
    return false;
  }
  active_ = 0;  // once
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const std::int64_t elapsed_ms = now_ns > started_ns_ ? (now_ns - started_ns_) / 1000000 : 0;

  TailWriter tail(text_, head_length_, capacity_);
  tail.Text(",\"sectors_erased\":");
  tail.Number(facts_.SectorsErased());
  tail.Text(",\"bytes_written\":");
  tail.Number(facts_.BytesWritten());
  tail.Text(",\"verified\":null,\"started\":");
  tail.Text(facts_.Started() ? "true" : "false");
  tail.Text(",\"seconds\":");
  tail.Number(static_cast<std::uint64_t>(elapsed_ms / 1000));
  tail.Char('.');
  const auto millis = static_cast<std::uint64_t>(elapsed_ms % 1000);
  tail.Char(static_cast<char>('0' + millis / 100));
  tail.Char(static_cast<char>('0' + millis / 10 % 10));
  tail.Char(static_cast<char>('0' + millis % 10));
  tail.Text(",\"exit_status\":");
  tail.Number(static_cast<std::uint64_t>(kExitSignalBase + signal_number));
  tail.Text(",\"failure\":{\"stage\":\"signal\",\"code\":");
  tail.Number(static_cast<std::uint64_t>(signal_number));
  tail.Text(",\"name\":\"");
  tail.Text(SignalName(signal_number));
  tail.Text("\",\"message\":\"ended by ");
  tail.Text(SignalName(signal_number));
  tail.Text("\"}}\n");
  (void)!::write(fd_, text_, tail.Length());
  return true;
}

}  // namespace korvane
