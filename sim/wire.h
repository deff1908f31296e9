// The serial line between the host and the simulated target: optionally as
// slow as a real wire (10 bit times per byte at the baud rate the host set),
// with the answer latency of a USB-serial bridge, a half-duplex line that
// reflects every host byte, and the line faults of the FaultPlan (answers
// replaced, high bytes around answers, silence after N bytes, answers cut
// into chunks with gaps).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/target.h"
#include "sim/transcript.h"

namespace korvane::sim {

using Clock = std::chrono::steady_clock;

struct LineSettings {
  bool emulate_speed = false;
  std::chrono::microseconds latency{0};
  bool half_duplex = false;
  // Wake this much before a byte is due and poll until its moment: a wire
  // keeps its time to the bit, a sleeping process only to its wake-up.
  std::chrono::microseconds spin{0};
};

class Wire final : public AnswerSink {
 public:
  // `baud` is asked for the line's current rate whenever a byte time is
  // needed (0: unknown, bytes take no time).
  Wire(LineSettings settings, const FaultPlan& faults, Transcript& transcript,
       std::function<std::uint32_t()> baud);

  void BeginSession();
  // Everything in flight is dropped: the host has gone.
  void Clear();

  // The clock the target's answers are stamped with.
  void SetNow(Clock::time_point now) { now_ = now; }

  // Host bytes, read now from the line.
  void HostBytes(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // Host bytes that have finished crossing the line by `now`. Reflections of
  // a half-duplex line are queued on the way.
  std::vector<std::uint8_t> TakeArrived(Clock::time_point now);
  // When the next host byte finishes crossing the line, if one is on it.
  [[nodiscard]] std::optional<Clock::time_point> NextArrival() const {
    if (arrivals_.empty()) return std::nullopt;
    return arrivals_.front().at;
  }

  // Output flow control of the host: from `at` on (the moment an XOFF has
  // crossed the line) no host byte begins to cross, until ResumeHost; the
  // byte under way finishes. Bytes the host writes meanwhile wait.
  void PauseHost(Clock::time_point at);
  void ResumeHost(Clock::time_point at);
  [[nodiscard]] bool HostPaused() const { return host_paused_; }
  // The time one byte takes on the line (0 when the line is not paced).
  [[nodiscard]] Clock::duration ByteDuration() const { return ByteTime(); }

  void Answer(std::string_view tag, std::string_view bytes) override;
  // Echoed characters take no answer faults (those wrap whole answers).
  void Echo(std::string_view bytes) override;

  // Target bytes that may reach the host by `now`; after writing, report
  // how many went out.
  [[nodiscard]] std::string_view Due(Clock::time_point now);
  void Sent(std::size_t count, Clock::time_point now);

  // The next moment something becomes due, if anything is pending.
  [[nodiscard]] std::optional<Clock::time_point> NextEvent() const;
  [[nodiscard]] bool OutputPending() const { return !segments_.empty(); }

  [[nodiscard]] std::uint64_t BytesIn() const { return bytes_in_; }
  [[nodiscard]] std::uint64_t BytesOut() const { return bytes_out_; }

 private:
  struct Segment {
    std::string bytes;
    std::size_t sent = 0;
    Clock::time_point not_before;
    Clock::duration gap{0};  // pause after the previous segment
    std::optional<Clock::time_point> start;
    bool reflection = false;  // host bytes heard back on a half-duplex line
    bool echo = false;        // characters echoed as they arrived
    Clock::time_point queued_at;
  };
  struct Arrival {
    std::uint8_t byte;
    Clock::time_point at;
  };

  [[nodiscard]] Clock::duration ByteTime() const;
  // False when nothing was queued (silenced, or nothing left to send).
  bool Queue(std::string bytes, Clock::duration gap);
  void Reflect(const std::vector<std::uint8_t>& bytes);
  void RecordReflectionFault(std::string_view what, const Occurrences& run);
  void StartHead();
  [[nodiscard]] Clock::time_point DueTimeOf(const Segment& segment, std::size_t index) const;

  LineSettings settings_;
  const FaultPlan& faults_;
  Transcript& transcript_;
  std::function<std::uint32_t()> baud_;

  Clock::time_point now_{};
  std::deque<Arrival> arrivals_;
  std::deque<std::uint8_t> held_;  // host bytes waiting out an XOFF
  bool host_paused_ = false;
  Clock::time_point last_arrival_{};
  std::deque<Segment> segments_;
  Clock::time_point last_sent_{};
  Clock::duration head_byte_time_{0};
  std::uint64_t bytes_in_ = 0;
  std::uint64_t bytes_out_ = 0;
  std::uint64_t queued_ = 0;
  std::uint64_t reflected_ = 0;  // host bytes a half-duplex line has handled
  std::map<std::string, std::uint32_t, std::less<>> answers_by_tag_;
  bool silenced_ = false;
  std::uint32_t high_byte_state_ = 0x5A;
};

}  // namespace korvane::sim
