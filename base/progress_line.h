// Progress for people at a terminal: while data goes to the target, one
// line redrawn in place tells the operation, the share done, bytes done of
// the total, the rate and the time left; the last line tells the total
// time. It is shown only when standard output is a terminal and the output
// level is the default (2); then it stands in for the level-2 dots and
// sector numbers. Piped or logged output, and any other level, get those
// as before, byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "os/system_interface.h"

namespace korvane {

// The texts of the line, without the redrawing around them:
//   "Writing  42% 27648 of 65536 bytes, 5632 B/s, 7 s left"
//   "Writing 100% 65536 of 65536 bytes, 5632 B/s, done in 11.6 s"
std::string ProgressText(std::string_view operation, std::uint64_t done, std::uint64_t total,
                         std::chrono::nanoseconds elapsed);
std::string FinalProgressText(std::string_view operation, std::uint64_t done,
                              std::uint64_t total, std::chrono::nanoseconds elapsed);

// `text` cut to columns - 1 characters when it would reach the terminal's
// last column, so that a redraw never wraps; as it is for 0 (width unknown).
std::string FittedToWidth(std::string text, int columns);

class ProgressLine {
 public:
  // Draws the line at 0% when it is to be shown (see above), and holds the
  // level-2 messages back for its lifetime. Its times are read from the
  // monotonic clock of `system`.
  ProgressLine(Output& out, SystemInterface& system, std::string_view operation,
               std::uint64_t total);
  // An unfinished line (a failed transfer) stays as it stood; the next
  // message starts below it.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `bytes` more are done; redraws the line.
  void Advance(std::uint64_t bytes);
  // Draws the last line, with the total time, and ends it.
  void Finish();

  bool Shown() const { return shown_; }

 private:
  std::chrono::nanoseconds Elapsed() const;
  void Draw(std::string text, bool last);

  Output& out_;
  SystemInterface& system_;
  std::string operation_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::chrono::nanoseconds start_;
  bool shown_;
  bool finished_ = false;
};

}  // namespace korvane
