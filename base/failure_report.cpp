#include "base/failure_report.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "base/debug_output.h"

namespace korvane {

Result ReportFailure(Result failure, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (needed > 0) {
    text.assign(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);
  DebugPrintf(1, "%s", text.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return std::move(failure).WithMessage(text);
}

}  // namespace korvane
