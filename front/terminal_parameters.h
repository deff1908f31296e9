// The three options that serve terminal mode.
#pragma once

#include <span>

#include "base/debug_output.h"
#include "base/run_options.h"
#include "front/option_table.h"

namespace korvane {

// Compares the whole `argument`, ignoring ASCII case, with "-localecho",
// "-term" and "-termonly" in that order. On a match sets the option's fields,
// prints its echo and returns true; otherwise changes nothing and returns
// false.
bool CheckTerminalParameters(Output& out, RunOptions& options, const char* argument);

// The three options, for the search of the option nearest a mistyped one.
std::span<const CommandLineOption> TerminalParameterOptions();

}  // namespace korvane
