/*
 * Formats printf-style text into a std::string in two passes: one to measure, one to write.
 */
#include "base/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace korvane {

std::string FormatTextV(const char* format, std::va_list args) {
  std::va_list again;
  // The measuring call consumes `args`, so the writing call needs this copy.
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  // A format error (negative) or empty output leaves the string empty; the extra byte holds
  // vsnprintf's terminator.
  if (needed > 0) {
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);
  return text;
}

std::string FormatText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

}  // namespace korvane
