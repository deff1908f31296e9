// The end of a download: the time it took, bank A as boot bank on the
// two-bank parts, and the go command ("G") that starts the new code.
#pragma once

#include "nxp/operations/lpc_download.h"

namespace korvane {

// Returns 0, or the failure value of the step that failed.
int CompleteAndLaunch(LpcDownload& download);

}  // namespace korvane
