// The three options that serve terminal mode.
#pragma once

#include "base/run_options.h"

namespace korvane {

// Compares the whole `argument`, ignoring ASCII case, with "-localecho",
// "-term" and "-termonly" in that order. On a match sets the option's fields,
// prints its echo and returns 1; otherwise changes nothing and returns 0.
int CheckTerminalParameters(RunOptions& options, const char* argument);

}  // namespace korvane
