#pragma once

#include <string>

#include "base/debug_output.h"
#include "base/run_options.h"
#include "os/system_interface.h"

namespace korvane {

// Owns the run once the command line is parsed: loads and aligns the image,
// opens the port, puts the target into its boot loader, downloads, releases
// the target, runs the terminal on request and closes the port. The one
// place where a failed stage ends the run: whatever the run changed is put
// back before it returns the process exit status. With -record, or with
// `record_text` (a port of a gang), the result record is made and its text
// left in `record_text`.
int PerformActions(Output& out, SystemInterface& system, const RunOptions& options,
                   std::string* record_text = nullptr);

}  // namespace korvane
