// Everything here but WritePendingRecord runs in the main flow. The handler
// touches only the slot's static storage and the lock-free counters of
// base/run_facts.h, formats numbers by hand, and calls clock_gettime and
// write, both async-signal-safe; so it reaches past the system seam.
#include "process/pending_record.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/run_facts.h"
#include "base/status.h"

namespace korvane {

namespace {

// Room behind the head for the fields the handler adds.
constexpr std::size_t kTailRoom = 512;

struct PendingSlot {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  char* text = nullptr;  // head, then room for the tail
  std::size_t head_length = 0;
  std::size_t capacity = 0;
  std::int64_t started_ns = 0;
};

PendingSlot slot;
// The buffers the slot points into, owned by the main flow; the one not in
// force is replaced, so the handler never reads a buffer being written.
std::unique_ptr<char[]> buffers[2];
int buffer_in_force = 0;

// A small writer into the slot's buffer: no allocation, no locale.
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
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

}  // namespace

void PreparePendingRecord(int fd, std::string_view head, std::chrono::nanoseconds started) {
  const int spare = 1 - buffer_in_force;
  const std::size_t capacity = head.size() + kTailRoom;
  buffers[spare] = std::make_unique<char[]>(capacity);
  head.copy(buffers[spare].get(), head.size());
  slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.fd = fd;
  slot.text = buffers[spare].get();
  slot.head_length = head.size();
  slot.capacity = capacity;
  slot.started_ns = started.count();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.active = 1;
  buffer_in_force = spare;
}

void ForgetPendingRecord() {
  slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool WritePendingRecord(int signal_number) {
  if (!slot.active) {
    return false;
  }
  slot.active = 0;  // once
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const std::int64_t elapsed_ms =
      now_ns > slot.started_ns ? (now_ns - slot.started_ns) / 1000000 : 0;

  TailWriter tail(slot.text, slot.head_length, slot.capacity);
  tail.Text(",\"sectors_erased\":");
  tail.Number(SectorsErasedSoFar());
  tail.Text(",\"bytes_written\":");
  tail.Number(BytesWrittenSoFar());
  tail.Text(",\"verified\":null,\"started\":");
  tail.Text(StartedSoFar() ? "true" : "false");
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
  (void)!::write(slot.fd, slot.text, tail.Length());
  return true;
}

}  // namespace korvane
