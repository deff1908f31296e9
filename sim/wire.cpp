/*
 * Models the serial line between host and simulated target using explicit time points. Host bytes
 * become timed arrivals, which TakeArrived hands to the target; they can be held between PauseHost
 * and ResumeHost, and in half duplex they are reflected into the output. Target output is queued
 * as segments by Answer, Echo and the reflection, and answer faults and the byte limit are applied
 * at queue time. The caller drains output by alternating Due and Sent, while StartHead fixes each
 * head segment's start and byte time. NextEvent gives the earliest moment anything is due.
 */
#include "sim/wire.h"

#include <algorithm>

namespace korvane::sim {

Wire::Wire(LineSettings settings, const FaultPlan& faults, Transcript& transcript,
           std::function<std::uint32_t()> baud)
    : settings_(settings), faults_(faults), transcript_(transcript), baud_(std::move(baud)) {}

void Wire::BeginSession() {
  Clear();
  // last_arrival_, last_sent_ and the high-byte generator state are not reset here; only the
  // counters, the per-tag answer numbers and the silence start over.
  bytes_in_ = bytes_out_ = queued_ = reflected_ = 0;
  answers_by_tag_.clear();
  silenced_ = false;
}

// Drops pending arrivals, held bytes and queued output, and lifts a pause, but leaves the counters
// alone.
void Wire::Clear() {
  arrivals_.clear();
  held_.clear();
  host_paused_ = false;
  segments_.clear();
}

Clock::duration Wire::ByteTime() const {
  if (!settings_.emulate_speed) return Clock::duration::zero();
  const std::uint32_t baud = baud_ ? baud_() : 0;
  if (baud == 0) return Clock::duration::zero();
  // 8N1: start bit, eight data bits, stop bit.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud));
}

void Wire::HostBytes(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  if (host_paused_) {
    // Held bytes are already counted in bytes_in_, so BytesIn includes them before they arrive.
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    bytes_in_ += bytes.size();
    return;
  }
  const Clock::duration byte_time = ByteTime();
  for (std::uint8_t byte : bytes) {
    // The host's UART sends them one after another at the line rate.
    const Clock::time_point at = std::max(now, last_arrival_) + byte_time;
    // With a 1 ms byte time, three bytes written at t0 arrive at t0 + 1, + 2 and + 3 ms, and a
    // later write continues after the last of them.
    last_arrival_ = at;
    arrivals_.push_back({byte, at});
  }
  bytes_in_ += bytes.size();
}

void Wire::PauseHost(Clock::time_point at) {
  if (host_paused_) return;
  host_paused_ = true;
  const Clock::duration byte_time = ByteTime();
  // Bytes that would begin to cross after `at` stay with the host.
  std::deque<std::uint8_t> held;
  // A byte begins crossing one byte time before it arrives. With arrivals at +1..+4 ms and a pause
  // at +1.5 ms, c and d (starting at +2 and +3) are pulled back, while b (starting at +1) stays.
  while (!arrivals_.empty() && arrivals_.back().at - byte_time >= at) {
    held.push_front(arrivals_.back().byte);
    arrivals_.pop_back();
  }
  // Bytes pulled back go ahead of the bytes already held, which keeps the host's order.
  held.insert(held.end(), held_.begin(), held_.end());
  held_ = std::move(held);
  // Sets last_arrival_ to the last byte still in flight, or to no later than the pause moment, so
  // that resumed bytes are not timed after the arrivals that were withdrawn.
  last_arrival_ = arrivals_.empty() ? std::min(last_arrival_, at) : arrivals_.back().at;
}

void Wire::ResumeHost(Clock::time_point at) {
  if (!host_paused_) return;
  host_paused_ = false;
  const Clock::duration byte_time = ByteTime();
  for (const std::uint8_t byte : held_) {
    // Resumed bytes are paced from the resume moment: resuming at +10 ms with 1 ms per byte gives
    // +11, +12 and so on.
    const Clock::time_point arrives = std::max(at, last_arrival_) + byte_time;
    last_arrival_ = arrives;
    arrivals_.push_back({byte, arrives});
  }
  held_.clear();
}

std::vector<std::uint8_t> Wire::TakeArrived(Clock::time_point now) {
  std::vector<std::uint8_t> arrived;
  while (!arrivals_.empty() && arrivals_.front().at <= now) {
    arrived.push_back(arrivals_.front().byte);
    arrivals_.pop_front();
  }
  if (settings_.half_duplex && !arrived.empty()) {
    // now_ is set before Reflect so that Queue stamps the reflection with the moment the bytes
    // arrived.
    now_ = now;
    Reflect(arrived);
  }
  return arrived;
}

void Wire::RecordReflectionFault(std::string_view what, const Occurrences& run) {
  transcript_.Record("fault", "reflection " + std::string(what) + " from host byte " +
                                  std::to_string(run.first) + ", " + std::to_string(run.count) +
                                  " bytes");
}

void Wire::Reflect(const std::vector<std::uint8_t>& bytes) {
  std::string reflected;
  for (const std::uint8_t byte : bytes) {
    ++reflected_;
    // reflected_ numbers half-duplex host bytes from 1 in each session; a dropped byte is never
    // also corrupted.
    const bool dropped = faults_.drop_reflection.Covers(reflected_);
    const bool corrupted = !dropped && faults_.corrupt_reflection.Covers(reflected_);
    // The fault is recorded once, at the first byte of its run.
    if (reflected_ == faults_.drop_reflection.first) {
      RecordReflectionFault("dropped", faults_.drop_reflection);
    } else if (reflected_ == faults_.corrupt_reflection.first) {
      RecordReflectionFault("corrupted", faults_.corrupt_reflection);
    }
    if (dropped) continue;
    // Corruption flips the lowest bit, so 'd' becomes 'e'.
    reflected.push_back(static_cast<char>(corrupted ? byte ^ 0x01 : byte));
  }
  // Queue appends to the tail and returns false when nothing was queued, for example when every
  // byte was dropped or the line is silenced.
  if (!Queue(std::move(reflected), Clock::duration::zero())) return;
  // One wire for both directions: the host hears its own bytes as they go
  // out, and a target on such a line answers only once the wire is free. So
  // the reflection goes ahead of every answer that has not begun to go out
  // (an answer to a CR is still waiting while the LF behind it is on the wire).
  Segment reflection = std::move(segments_.back());
  segments_.pop_back();
  reflection.reflection = true;
  const auto waiting = std::find_if(segments_.begin(), segments_.end(), [](const Segment& s) {
    return !s.reflection && s.sent == 0;
  });
  // If the reflection takes the front, the displaced head loses the start it was given, so
  // StartHead recomputes it once the reflection has gone out.
  if (waiting == segments_.begin() && waiting != segments_.end()) waiting->start.reset();
  segments_.insert(waiting, std::move(reflection));
}

void Wire::Answer(std::string_view tag, std::string_view bytes) {
  auto counted = answers_by_tag_.find(tag);
  // Counting per tag makes occurrence N mean the Nth answer with this tag in the session.
  if (counted == answers_by_tag_.end()) counted = answers_by_tag_.emplace(tag, 0).first;
  const std::uint32_t nth = ++counted->second;
  std::string text(bytes);
  for (const AnswerReplacement& replacement : faults_.replacements) {
    if (replacement.tag != "*" && replacement.tag != tag) continue;
    // Occurrence 0 matches every answer, and the first matching replacement wins.
    if (replacement.occurrence != 0 && replacement.occurrence != nth) continue;
    text = replacement.bytes;
    transcript_.Record("fault", "answer " + std::to_string(nth) + " to " + Printable(tag) +
                                    " replaced by \"" + Printable(text) + "\"");
    break;
  }
  // High bytes wrap the text after any replacement; only the first matching entry applies.
  for (const HighBytes& high : faults_.high_bytes) {
    if (high.tag != "*" && high.tag != tag) continue;
    std::string before;
    std::string after;
    auto next = [&] {
      // A linear congruential step with bit 7 forced on, so every padding byte is at least 0x80;
      // the state carries over from one answer to the next.
      high_byte_state_ = high_byte_state_ * 1103515245u + 12345u;
      return static_cast<char>(0x80 | ((high_byte_state_ >> 16) & 0x7F));
    };
    for (std::uint32_t i = 0; i < high.before; ++i) before.push_back(next());
    for (std::uint32_t i = 0; i < high.after; ++i) after.push_back(next());
    text = before + text + after;
    transcript_.Record("fault", "high bytes around answer to " + Printable(tag) + ": " +
                                    std::to_string(high.before) + " before, " +
                                    std::to_string(high.after) + " after");
    break;
  }

  if (faults_.chunk_size == 0) {
    Queue(std::move(text), Clock::duration::zero());
    return;
  }
  const auto gap = std::chrono::milliseconds(faults_.chunk_gap_ms);
  for (std::size_t at = 0; at < text.size(); at += faults_.chunk_size) {
    // Each later chunk waits a gap after the previous byte went out: "abcde" with size 2 and a 5
    // ms gap gives ab at t, cd at t + 5 and e at t + 10.
    Queue(text.substr(at, faults_.chunk_size), at == 0 ? Clock::duration::zero() : gap);
  }
}

void Wire::Echo(std::string_view bytes) {
  // Characters echoed at one moment (a host write read in one go) leave as
  // one segment: as the line would carry them, and without a write each.
  if (!segments_.empty() && !faults_.silent_after) {
    Segment& tail = segments_.back();
    // Bytes merge only into an untouched echo queued at the same moment; merging is skipped under
    // silent_after so that Queue's limit check sees every byte.
    if (tail.echo && tail.sent == 0 && tail.queued_at == now_) {
      tail.bytes += bytes;
      queued_ += bytes.size();
      return;
    }
  }
  if (Queue(std::string(bytes), Clock::duration::zero())) segments_.back().echo = true;
}

bool Wire::Queue(std::string bytes, Clock::duration gap) {
  if (silenced_) return false;
  // The segment is cut to the bytes still allowed under the limit, and all later output is
  // dropped.
  if (faults_.silent_after && queued_ + bytes.size() > *faults_.silent_after) {
    bytes.resize(static_cast<std::size_t>(*faults_.silent_after - queued_));
    silenced_ = true;
    transcript_.Record("fault", "silent after " + std::to_string(*faults_.silent_after) +
                                    " bytes");
  }
  queued_ += bytes.size();
  if (bytes.empty()) return false;
  Segment segment;
  segment.bytes = std::move(bytes);
  // Latency delays each segment from the moment it is queued.
  segment.not_before = now_ + settings_.latency;
  segment.queued_at = now_;
  segment.gap = gap;
  segments_.push_back(std::move(segment));
  return true;
}

void Wire::StartHead() {
  Segment& head = segments_.front();
  if (head.start) return;
  Clock::time_point start = head.not_before;
  // A chunk gap counts from when the previous byte finished, and no start is ever earlier than the
  // last byte sent, so segments never overlap.
  if (head.gap != Clock::duration::zero()) start = std::max(start, last_sent_ + head.gap);
  start = std::max(start, last_sent_);
  head.start = start;
  // The byte time is fixed when a segment starts, so a rate change takes effect from the next
  // segment.
  head_byte_time_ = ByteTime();
}

Clock::time_point Wire::DueTimeOf(const Segment& segment, std::size_t index) const {
  // Byte index i is due at start + (i + 1) byte times, one full byte time after the byte before
  // it.
  return *segment.start + head_byte_time_ * static_cast<long>(index + 1);
}

std::string_view Wire::Due(Clock::time_point now) {
  if (segments_.empty()) return {};
  StartHead();
  Segment& head = segments_.front();
  // Without pacing, the rest of the head is due all at once from its start.
  if (head_byte_time_ == Clock::duration::zero()) {
    if (*head.start > now) return {};
    return std::string_view(head.bytes).substr(head.sent);
  }
  std::size_t end = head.sent;
  while (end < head.bytes.size() && DueTimeOf(head, end) <= now) ++end;
  return std::string_view(head.bytes).substr(head.sent, end - head.sent);
}

void Wire::Sent(std::size_t count, Clock::time_point now) {
  if (segments_.empty() || count == 0) return;
  Segment& head = segments_.front();
  head.sent += count;
  bytes_out_ += count;
  // last_sent_ is the due time of the last byte sent rather than the drain time, so the pacing
  // does not drift when draining runs late.
  last_sent_ = head_byte_time_ == Clock::duration::zero()
                   ? std::max(now, *head.start)
                   : DueTimeOf(head, head.sent - 1);
  // Only the head is drained here, so the next segment needs a fresh call to Due.
  if (head.sent == head.bytes.size()) segments_.pop_front();
}

std::optional<Clock::time_point> Wire::NextEvent() const {
  std::optional<Clock::time_point> next;
  if (!arrivals_.empty()) next = arrivals_.front().at;
  if (!segments_.empty()) {
    const Segment& head = segments_.front();
    Clock::time_point due;
    if (head.start) {
      due = head_byte_time_ == Clock::duration::zero() ? *head.start : DueTimeOf(head, head.sent);
    } else {
      // For a head that has not started, this is the start StartHead would give it from its
      // latency and gap.
      due = std::max(head.not_before, last_sent_ + head.gap);
    }
    if (!next || due < *next) next = due;
  }
  return next;
}

}  // namespace korvane::sim
