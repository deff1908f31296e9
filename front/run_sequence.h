#pragma once

#include "base/run_options.h"

namespace korvane {

// Owns the run once the command line is parsed: loads and aligns the image,
// opens the port, puts the target into its boot loader, downloads, releases
// the target, runs the terminal on request and closes the port. The one
// place where a failed stage ends the run: whatever the run changed is put
// back before it returns the process exit status.
int PerformActions(const RunOptions& options);

}  // namespace korvane
