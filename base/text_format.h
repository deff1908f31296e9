// printf-style formatting into a std::string, for messages that are made
// before they are printed (or not printed at all).
#pragma once

#include <cstdarg>
#include <string>

namespace korvane {

[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);
// The same with the arguments already taken (for functions that format
// their own printf-style arguments).
[[gnu::format(printf, 1, 0)]] std::string FormatTextV(const char* format, std::va_list args);

}  // namespace korvane
