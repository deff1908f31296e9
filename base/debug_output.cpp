#include "base/debug_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace korvane {

namespace {

// The diagnostic sink's own state: one level for the whole process.
int debug_level = 2;

// Whether standard output stands behind the end of a line. While a write is
// under way it counts as mid-line: a signal handler that prints then starts
// a new line, an empty one at worst, never text glued to a half line.
volatile std::sig_atomic_t mid_line = 0;

// The level of the message that left the line open (a row of level-2
// dots): a message of a lower level (an error) starts on a line of its own
// instead of being glued to them; 0 while no line stands open.
int open_line_level = 0;
// The open line is a heading that waits for its answer ("Read part ID: ").
bool open_line_awaits = false;

// A progress line holds the level-2 messages back while it is shown, and
// stands unfinished on the terminal between its redraws.
bool progress_held = false;

// Level-1 messages met at level 0, for a failure to show.
std::string& HeldMessages() {
  static std::string held;
  return held;
}
bool redrawn_line_open = false;

// Standard output has failed once (a closed pipe, a full disk): said once
// on standard error, and every later failure is ignored, so that a reader
// that went away never stops a download.
bool output_failed = false;

void NoteOutputError() {
  if (!std::ferror(stdout)) {
    return;
  }
  const int error = errno;
  std::clearerr(stdout);
  if (output_failed) {
    return;
  }
  output_failed = true;
  std::fprintf(stderr, "Standard output failed (%s): korvane's messages from here on are lost\n",
               std::strerror(error));
}

// Messages up to this size are formatted on the stack; longer ones (an
// unrecognised option can be any length) are formatted again on the heap
// and printed whole.
constexpr std::size_t kMessageBufferSize = 2000;

// Printed as a plain string: a NUL that a %c argument put into the message
// ends it, as it would through "%s".
void WriteMessage(const char* text, std::size_t length) {
  const std::size_t shown = strnlen(text, length);
  if (shown > 0) {
    mid_line = 1;
  }
  if (shown > 0 && redrawn_line_open) {
    std::fputc('\n', stdout);
    redrawn_line_open = false;
  }
  std::fwrite(text, 1, shown, stdout);
  errno = 0;
  std::fflush(stdout);
  NoteOutputError();
  if (shown > 0) {
    mid_line = text[shown - 1] != '\n' ? 1 : 0;
  }
}

// The level-1 messages printed one after another most recently (an error
// and the boot ROM's code that follows it), for the result record.
std::string error_text;
bool error_run_open = false;
constexpr std::size_t kMostErrorText = 2000;

void KeepErrorText(const char* text, std::size_t length) {
  if (!error_run_open) {
    error_text.clear();
    error_run_open = true;
  }
  if (error_text.size() < kMostErrorText) {
    error_text.append(text, strnlen(text, length));
  }
}

}  // namespace

int DebugLevel() { return debug_level; }

bool StandardOutputFailed() { return output_failed; }

bool OutputMidLine() { return mid_line != 0; }

void SetDebugLevel(int level) { debug_level = level; }

void HoldProgressMessages(bool held) { progress_held = held; }

void WriteRedrawnLine(std::string_view text, bool last) {
  open_line_level = 0;
  mid_line = 1;
  std::fputc('\r', stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs(last ? "\x1b[K\n" : "\x1b[K", stdout);
  errno = 0;
  std::fflush(stdout);
  NoteOutputError();
  redrawn_line_open = !last;
  mid_line = last ? 0 : 1;
}

void DebugPrintf(int level, const char* format, ...) {
  // The errors are kept whether shown or not: the result record quotes them.
  if (level != 1) {
    error_run_open = false;
  }
  const bool hold = debug_level == 0 && level == 1;
  const bool shown = debug_level >= level && !(progress_held && level == 2);
  if (!shown && !hold && level != 1) {
    return;
  }
  char buffer[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  va_list retry;
  va_copy(retry, args);
  const int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(retry);
    return;
  }
  std::string whole;
  const char* text = buffer;
  if (static_cast<std::size_t>(needed) >= sizeof buffer) {
    whole.assign(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(whole.data(), whole.size(), format, retry);
    text = whole.data();
  }
  va_end(retry);
  const std::size_t length = static_cast<std::size_t>(needed);
  if (level == 1) {
    KeepErrorText(text, length);
  }
  if (!shown && !hold) {
    return;
  }
  // A message that begins with a blank continues the line on purpose (" no
  // answer on '?'" behind the synchronisation dots), and so does one behind
  // a heading that waits for it ("Read part ID: ").
  if (!hold && level < open_line_level && mid_line && !open_line_awaits &&
      strnlen(text, length) > 0 && text[0] != ' ') {
    WriteMessage("\n", 1);
  }
  if (hold) {
    std::string& held = HeldMessages();
    const std::size_t room = kMostHeldBytes - std::min(held.size(), kMostHeldBytes);
    held.append(text, std::min(strnlen(text, length), room));
    return;
  }
  WriteMessage(text, length);
  if (const std::size_t printed = strnlen(text, length); printed > 0) {
    const std::string_view shown_text(text, printed);
    open_line_level = shown_text.back() == '\n' ? 0 : level;
    open_line_awaits = shown_text.ends_with(':') || shown_text.ends_with(": ");
  }
}

std::string RecentErrorText() {
  std::string text = error_text;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void ForgetRecentErrorText() {
  error_text.clear();
  error_run_open = false;
}

void PrintHeldMessages() {
  std::string& held = HeldMessages();
  if (!held.empty() && held.back() != '\n') held += '\n';
  WriteMessage(held.data(), held.size());
  held.clear();
}

void DiscardHeldMessages() { HeldMessages().clear(); }

void DumpString(int level, const void* bytes, std::size_t count, const char* prefix) {
  // Each piece goes through the printer at the dump's level, so a dump is
  // shown whole or not at all.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  DebugPrintf(level, prefix);
#pragma GCC diagnostic pop
  DebugPrintf(level, "'");
  const auto* data = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = data[i];
    if (byte >= 0x20 && byte <= 0x7E) {
      DebugPrintf(level, "%c", byte);
    } else {
      DebugPrintf(level, "(%02X)", byte);
    }
  }
  DebugPrintf(level, "'\n");
}

void DumpWithLength(int level, const char* name, const void* bytes, std::size_t count) {
  if (debug_level < level) {
    return;
  }
  // Names are short words ("Answer", "Read"); a longer one is cut, never overrun.
  char heading[64];
  std::snprintf(heading, sizeof heading, "%s(Length=%ld): ", name, static_cast<long>(count));
  DumpString(level, bytes, count, heading);
}

}  // namespace korvane
