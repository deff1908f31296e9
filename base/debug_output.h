// The levelled diagnostic printer. Every text for the user goes through
// DebugPrintf; a message shows when its level is at or below the output
// level (debug_level).
//   1 errors and results, 2 progress, 3 option echoes and details,
//   4 send traces and HEX record traces, 5 raw receive traces.
// At level 0 the level-1 messages are held back instead: a run that fails
// still says why (PrintHeldMessages), one that succeeds prints nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// The output level in force: 2 until the command line or the run sets
// another ("-debug<n>"; 1 for terminal mode).
int DebugLevel();
void SetDebugLevel(int level);

// Sets the output level for its own lifetime (or keeps the one in force)
// and puts the previous one back at its end.
class ScopedDebugLevel {
 public:
  ScopedDebugLevel() : previous_(DebugLevel()) {}
  explicit ScopedDebugLevel(int level) : previous_(DebugLevel()) { SetDebugLevel(level); }
  ~ScopedDebugLevel() { SetDebugLevel(previous_); }
  ScopedDebugLevel(const ScopedDebugLevel&) = delete;
  ScopedDebugLevel& operator=(const ScopedDebugLevel&) = delete;

 private:
  int previous_;
};

// True when the last message printed did not end its line (a row of
// progress dots): a notice printed now must begin with a line feed. Reads
// one flag only, so a signal handler may call it.
bool OutputMidLine();

// True once a write to standard output has failed (a closed pipe, a full
// disk). The first failure is reported on standard error; the run goes on.
bool StandardOutputFailed();

// A message of a lower level than the open line it follows (an error
// behind a row of level-2 dots) starts on a fresh line, unless it begins
// with a blank or the line is a heading that waits for it (ends with ':' or
// ": ", as "Read part ID: "): then it continues that line on purpose.
[[gnu::format(printf, 2, 3)]] void DebugPrintf(int level, const char* format, ...);

// The level-1 messages held back at level 0 (the first kMostHeldBytes of
// them), printed now and forgotten; the run ends with a failure.
inline constexpr std::size_t kMostHeldBytes = 64 * 1024;
void PrintHeldMessages();
// The held messages forgotten unprinted (a new command line is read).
void DiscardHeldMessages();
// The level-1 messages (errors, warnings, results) printed one after
// another most recently, shown or not, trailing line ends removed: the
// message the result record quotes for a failure.
[[nodiscard]] std::string RecentErrorText();
void ForgetRecentErrorText();

// While a progress line (base/progress_line.h) is shown, it stands in for
// the level-2 messages (dots, sector numbers): those are held back, every
// other message is still printed.
void HoldProgressMessages(bool held);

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

}  // namespace korvane
