// The command line: options, positional arguments, banner and usage.
#pragma once

namespace korvane {

// The program's entry: fills the run context from the argument vector and
// hands it to PerformActions. Returns the process exit status.
int KorvaneMain(int argc, char* argv[]);

}  // namespace korvane
