// The boot ROM's receive side under load: a UART receive FIFO of a few bytes
// and a firmware that, after every line end, is busy with the line (decoding,
// storing, checking) for a while and takes nothing from the FIFO meanwhile.
// When the FIFO fills up to a few bytes short of full the ROM sends XOFF, and
// XON once it has drained to half; a byte that arrives at a full FIFO is lost.
// Without a capacity every byte reaches the ROM as it arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace korvane::sim {

struct FifoSettings {
  std::size_t capacity = 0;                 // bytes; 0: no FIFO model
  std::chrono::microseconds line_time{0};   // busy after each line end
};

// Room the ROM leaves when it sends XOFF: the XOFF takes a byte time to
// reach the host, and the host's UART finishes the byte it has begun.
inline constexpr std::size_t kXoffHeadroom = 4;
inline constexpr std::size_t kSmallestFifo = 2 * kXoffHeadroom;
inline constexpr std::size_t kLargestFifo = 4096;
inline constexpr std::size_t kDefaultFifo = 16;
inline constexpr std::uint32_t kLongestLineTimeUs = 1'000'000;
static_assert(kSmallestFifo <= kDefaultFifo && kDefaultFifo <= kLargestFifo);

enum class FlowSignal { kNone, kXoff, kXon };

class ReceiveFifo {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReceiveFifo(FifoSettings settings) : settings_(settings) {}

  [[nodiscard]] bool Active() const { return settings_.capacity != 0; }
  // A new session: empty, not busy, no XOFF outstanding.
  void Clear();
  // A byte came off the wire; false when it was lost at a full FIFO.
  bool Arrive(std::uint8_t byte);
  // The next byte the ROM takes out at `now`: none while it is busy. A line
  // end taken while the ROM reads lines (`lines`; not while raw binary data
  // flows) keeps it busy for the line time.
  std::optional<std::uint8_t> TakeOne(Clock::time_point now, bool lines);
  // Everything waiting, busy or not: the host has gone.
  std::vector<std::uint8_t> TakeAll();
  // When the busy ROM turns to the waiting bytes again, if bytes wait.
  [[nodiscard]] std::optional<Clock::time_point> NextTake() const;
  // The flow-control character due since the last call, if any.
  FlowSignal TakeSignal();

  [[nodiscard]] std::uint64_t Lost() const { return lost_; }
  [[nodiscard]] std::uint64_t Xoffs() const { return xoffs_; }

 private:
  FifoSettings settings_;
  std::deque<std::uint8_t> bytes_;
  Clock::time_point busy_until_{};
  bool xoff_sent_ = false;
  FlowSignal signal_ = FlowSignal::kNone;
  std::uint64_t lost_ = 0;
  std::uint64_t xoffs_ = 0;
};

}  // namespace korvane::sim
