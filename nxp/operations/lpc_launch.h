// The end of a download: the time it took, bank A as boot bank on the
// two-bank parts, and the go command ("G") that starts the new code.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"

namespace korvane {

// Fails with the step that failed.
Result CompleteAndLaunch(LpcDownload& download);

}  // namespace korvane
