#include "base/progress_line.h"

#include <unistd.h>

#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/debug_output.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

// Below this much time no rate is worth showing.
constexpr std::chrono::milliseconds kShortestRateTime{50};

constexpr int kDefaultLevel = 2;

// Whole bytes per second; 0 while too little time has passed to tell.
std::uint64_t BytesPerSecond(std::uint64_t done, std::chrono::nanoseconds elapsed) {
  if (elapsed < kShortestRateTime) return 0;
  return static_cast<std::uint64_t>(static_cast<double>(done) * 1e9 /
                                    static_cast<double>(elapsed.count()));
}

// "<operation> <percent>% <done> of <total> bytes"
std::string Head(std::string_view operation, std::uint64_t done, std::uint64_t total) {
  const std::uint64_t percent = total == 0 ? 100 : std::min<std::uint64_t>(done, total) * 100 / total;
  char text[80];
  std::snprintf(text, sizeof text, " %3" PRIu64 "%% %" PRIu64 " of %" PRIu64 " bytes", percent,
                done, total);
  return std::string(operation) + text;
}

}  // namespace

std::string FittedToWidth(std::string text, int columns) {
  // The last column is left free: a line that fills the terminal would make
  // some terminals wrap before the next redraw's carriage return.
  if (columns > 1 && text.size() >= static_cast<std::size_t>(columns)) {
    text.resize(static_cast<std::size_t>(columns - 1));
  }
  return text;
}

std::string ProgressText(std::string_view operation, std::uint64_t done, std::uint64_t total,
                         std::chrono::nanoseconds elapsed) {
  std::string text = Head(operation, done, total);
  const std::uint64_t rate = BytesPerSecond(done, elapsed);
  if (rate == 0) return text;
  text += ", " + std::to_string(rate) + " B/s";
  const std::uint64_t left_bytes = total > done ? total - done : 0;
  const std::uint64_t left = (left_bytes + rate - 1) / rate;  // whole seconds, rounded up
  char left_text[40];
  if (left < 60) {
    std::snprintf(left_text, sizeof left_text, ", %" PRIu64 " s left", left);
  } else {
    std::snprintf(left_text, sizeof left_text, ", %" PRIu64 ":%02" PRIu64 " left", left / 60,
                  left % 60);
  }
  return text + left_text;
}

std::string FinalProgressText(std::string_view operation, std::uint64_t done,
                              std::uint64_t total, std::chrono::nanoseconds elapsed) {
  std::string text = Head(operation, done, total);
  if (const std::uint64_t rate = BytesPerSecond(done, elapsed); rate != 0) {
    text += ", " + std::to_string(rate) + " B/s";
  }
  // Tenths of a second, rounded to the nearest.
  const auto tenths = static_cast<std::uint64_t>((elapsed.count() + 50'000'000) / 100'000'000);
  return text + ", done in " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " s";
}

ProgressLine::ProgressLine(Output& out, SystemInterface& system, std::string_view operation,
                           std::uint64_t total)
    : out_(out),
      system_(system),
      operation_(operation),
      total_(total),
      start_(system.MonotonicNow()),
      shown_(out.Level() == kDefaultLevel && system.IsTerminal(STDOUT_FILENO)) {
  if (!shown_) return;
  out_.HoldProgressMessages(true);
  Draw(ProgressText(operation_, 0, total_, {}), false);
}

ProgressLine::~ProgressLine() {
  if (shown_) out_.HoldProgressMessages(false);
}

std::chrono::nanoseconds ProgressLine::Elapsed() const { return system_.MonotonicNow() - start_; }

void ProgressLine::Advance(std::uint64_t bytes) {
  done_ += bytes;
  if (!shown_ || finished_) return;
  Draw(ProgressText(operation_, done_, total_, Elapsed()), false);
}

void ProgressLine::Finish() {
  if (!shown_ || finished_) return;
  finished_ = true;
  Draw(FinalProgressText(operation_, done_, total_, Elapsed()), true);
}

// The width is asked for at every redraw: the user may resize the window.
void ProgressLine::Draw(std::string text, bool last) {
  out_.WriteRedrawnLine(FittedToWidth(std::move(text), system_.TerminalColumns(STDOUT_FILENO)),
                        last);
}

}  // namespace korvane
