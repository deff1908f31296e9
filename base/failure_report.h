// A failure said once: the site that finds it prints its message at level 1
// and hands the same text back inside the Result, where the result record
// (record/result_record.h) takes it from.
#pragma once

#include "base/debug_output.h"
#include "base/result.h"

namespace korvane {

// Prints the message made of `format` and its arguments at level 1, as
// Output::Printf does, and returns `failure` carrying that text (line ends and
// trailing blanks removed).
[[gnu::format(printf, 3, 4)]] Result ReportFailure(Output& out, Result failure, const char* format, ...);

}  // namespace korvane
