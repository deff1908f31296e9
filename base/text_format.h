// printf-style formatting into a std::string, for messages that are made
// before they are printed (or not printed at all).
#pragma once

#include <string>

namespace korvane {

[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

}  // namespace korvane
