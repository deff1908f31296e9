// The levelled diagnostic printer. Every text for the user goes through one
// Output, made where the program starts and passed down to what prints; a
// message shows when its level is at or below the output level.
//   1 errors and results, 2 progress, 3 option echoes and details,
//   4 send traces and HEX record traces, 5 raw receive traces.
// At level 0 the level-1 messages are held back instead: a run that fails
// still says why (PrintHeldMessages), one that succeeds prints nothing.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// The level-1 messages held back at level 0 (the first kMostHeldBytes of
// them) until a failure prints them.
inline constexpr std::size_t kMostHeldBytes = 64 * 1024;

// Writes to standard output. Not copied: everything that prints shares one.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The output level in force: 2 until the command line or the run sets
  // another ("-debug<n>"; 1 for terminal mode).
  [[nodiscard]] int Level() const { return level_; }
  void SetLevel(int level) { level_ = level; }

  // True when the last message printed did not end its line (a row of
  // progress dots): a notice printed now must begin with a line feed. Reads
  // one flag only, so a signal handler may call it.
  [[nodiscard]] bool MidLine() const { return mid_line_ != 0; }

  // True once a write to standard output has failed (a closed pipe, a full
  // disk). The first failure is reported on standard error; the run goes on.
  [[nodiscard]] bool StandardOutputFailed() const { return output_failed_; }

  // A message of a lower level than the open line it follows (an error
  // behind a row of level-2 dots) starts on a fresh line, unless it begins
  // with a blank or the line is a heading that waits for it (ends with ':' or
  // ": ", as "Read part ID: "): then it continues that line on purpose.
  [[gnu::format(printf, 3, 4)]] void Printf(int level, const char* format, ...);

  // The held level-1 messages printed now and forgotten; the run ends with
  // a failure.
  void PrintHeldMessages();
  // The held messages forgotten unprinted (a new command line is read).
  void DiscardHeldMessages() { held_.clear(); }

  // The level-1 messages (errors, warnings, results) printed one after
  // another most recently, shown or not, trailing line ends removed: the
  // message the result record quotes for a failure that carries none.
  [[nodiscard]] std::string RecentErrorText() const;
  void ForgetRecentErrorText();

  // While a progress line (base/progress_line.h) is shown, it stands in for
  // the level-2 messages (dots, sector numbers): those are held back, every
  // other message is still printed.
  void HoldProgressMessages(bool held) { progress_held_ = held; }

  // Writes `text` as the line redrawn in place ("\r", the text, erase to the
  // end of the line), at any level; with `last` the line is ended. A message
  // printed while a redrawn line stands starts on a line of its own.
  void WriteRedrawnLine(std::string_view text, bool last);

  // Prints `prefix`, then the bytes quoted: 0x20..0x7E as themselves, any
  // other byte as "(%02X)", then "'\n". The prefix is used as a format without
  // arguments, so it must hold no conversion directive.
  void DumpString(int level, const void* bytes, std::size_t count, const char* prefix);

  // DumpString headed "<name>(Length=<count>): "; the heading is formatted
  // only when the dump will show.
  void DumpWithLength(int level, const char* name, const void* bytes, std::size_t count);

 private:
  void Write(const char* text, std::size_t length);
  void NoteOutputError();
  void KeepErrorText(const char* text, std::size_t length);

  int level_ = 2;
  // Whether standard output stands behind the end of a line. While a write
  // is under way it counts as mid-line: a signal handler that prints then
  // starts a new line, an empty one at worst, never text glued to a half line.
  volatile std::sig_atomic_t mid_line_ = 0;
  // The level of the message that left the line open (a row of level-2
  // dots): a message of a lower level (an error) starts on a line of its own
  // instead of being glued to them; 0 while no line stands open.
  int open_line_level_ = 0;
  // The open line is a heading that waits for its answer ("Read part ID: ").
  bool open_line_awaits_ = false;
  // A progress line holds the level-2 messages back while it is shown.
  bool progress_held_ = false;
  // A redrawn line stands unfinished on the terminal between its redraws.
  bool redrawn_line_open_ = false;
  // Standard output has failed once (a closed pipe, a full disk): said once
  // on standard error, and every later failure is ignored, so that a reader
  // that went away never stops a download.
  bool output_failed_ = false;
  // Level-1 messages met at level 0, for a failure to show.
  std::string held_;
  // The level-1 messages printed one after another most recently (an error
  // and the boot ROM's code that follows it), for the result record.
  std::string error_text_;
  bool error_run_open_ = false;
};

// Sets the output level for its own lifetime (or keeps the one in force)
// and puts the previous one back at its end.
class ScopedDebugLevel {
 public:
  explicit ScopedDebugLevel(Output& out) : out_(out), previous_(out.Level()) {}
  ScopedDebugLevel(Output& out, int level) : out_(out), previous_(out.Level()) {
    out.SetLevel(level);
  }
  ~ScopedDebugLevel() { out_.SetLevel(previous_); }
  ScopedDebugLevel(const ScopedDebugLevel&) = delete;
  ScopedDebugLevel& operator=(const ScopedDebugLevel&) = delete;

 private:
  Output& out_;
  int previous_;
};

}  // namespace korvane
