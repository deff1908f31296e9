/*
 * Formats the message once, prints it at level 1 and returns the failure carrying the same text.
 */
#include "base/failure_report.h"

#include <cstdarg>
#include <string>
#include <utility>

#include "base/debug_output.h"
#include "base/text_format.h"

namespace korvane {

Result ReportFailure(Output& out, Result failure, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  out.Printf(1, "%s", text.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Only the stored copy loses its trailing line ends and blanks; the printed text keeps them.
  return std::move(failure).WithMessage(text);
}

}  // namespace korvane
