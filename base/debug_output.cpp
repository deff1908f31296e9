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

// Messages up to this size are formatted on the stack; longer ones (an
// unrecognised option can be any length) are formatted again on the heap
// and printed whole.
constexpr std::size_t kMessageBufferSize = 2000;

constexpr std::size_t kMostErrorText = 2000;

}  // namespace

void Output::NoteOutputError() {
  if (!std::ferror(stdout)) {
    return;
  }
  const int error = errno;
  std::clearerr(stdout);
  if (output_failed_) {
    return;
  }
  output_failed_ = true;
  std::fprintf(stderr, "Standard output failed (%s): korvane's messages from here on are lost\n",
               std::strerror(error));
}

// Printed as a plain string: a NUL that a %c argument put into the message
// ends it, as it would through "%s".
void Output::Write(const char* text, std::size_t length) {
  const std::size_t shown = strnlen(text, length);
  if (shown > 0) {
    mid_line_ = 1;
  }
  if (shown > 0 && redrawn_line_open_) {
    std::fputc('\n', stdout);
    redrawn_line_open_ = false;
  }
  std::fwrite(text, 1, shown, stdout);
  errno = 0;
  std::fflush(stdout);
  NoteOutputError();
  if (shown > 0) {
    mid_line_ = text[shown - 1] != '\n' ? 1 : 0;
  }
}

void Output::KeepErrorText(const char* text, std::size_t length) {
  if (!error_run_open_) {
    error_text_.clear();
    error_run_open_ = true;
  }
  if (error_text_.size() < kMostErrorText) {
    error_text_.append(text, strnlen(text, length));
  }
}

void Output::WriteRedrawnLine(std::string_view text, bool last) {
  open_line_level_ = 0;
  mid_line_ = 1;
  std::fputc('\r', stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs(last ? "\x1b[K\n" : "\x1b[K", stdout);
  errno = 0;
  std::fflush(stdout);
  NoteOutputError();
  redrawn_line_open_ = !last;
  mid_line_ = last ? 0 : 1;
}

void Output::Printf(int level, const char* format, ...) {
  // The errors are kept whether shown or not: the result record quotes them.
  if (level != 1) {
    error_run_open_ = false;
  }
  const bool hold = level_ == 0 && level == 1;
  const bool shown = level_ >= level && !(progress_held_ && level == 2);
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
  if (!hold && level < open_line_level_ && mid_line_ && !open_line_awaits_ &&
      strnlen(text, length) > 0 && text[0] != ' ') {
    Write("\n", 1);
  }
  if (hold) {
    const std::size_t room = kMostHeldBytes - std::min(held_.size(), kMostHeldBytes);
    held_.append(text, std::min(strnlen(text, length), room));
    return;
  }
  Write(text, length);
  if (const std::size_t printed = strnlen(text, length); printed > 0) {
    const std::string_view shown_text(text, printed);
    open_line_level_ = shown_text.back() == '\n' ? 0 : level;
    open_line_awaits_ = shown_text.ends_with(':') || shown_text.ends_with(": ");
  }
}

std::string Output::RecentErrorText() const {
  std::string text = error_text_;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void Output::ForgetRecentErrorText() {
  error_text_.clear();
  error_run_open_ = false;
}

void Output::PrintHeldMessages() {
  if (!held_.empty() && held_.back() != '\n') held_ += '\n';
  Write(held_.data(), held_.size());
  held_.clear();
}

void Output::DumpString(int level, const void* bytes, std::size_t count, const char* prefix) {
  // Each piece goes through the printer at the dump's level, so a dump is
  // shown whole or not at all.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  Printf(level, prefix);
#pragma GCC diagnostic pop
  Printf(level, "'");
  const auto* data = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = data[i];
    if (byte >= 0x20 && byte <= 0x7E) {
      Printf(level, "%c", byte);
    } else {
      Printf(level, "(%02X)", byte);
    }
  }
  Printf(level, "'\n");
}

void Output::DumpWithLength(int level, const char* name, const void* bytes, std::size_t count) {
  if (level_ < level) {
    return;
  }
  // Names are short words ("Answer", "Read"); a longer one is cut, never overrun.
  char heading[64];
  std::snprintf(heading, sizeof heading, "%s(Length=%ld): ", name, static_cast<long>(count));
  DumpString(level, bytes, count, heading);
}

}  // namespace korvane
