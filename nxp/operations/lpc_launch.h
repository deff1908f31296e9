// The end of a download: the time it took, bank A as boot bank on the
// two-bank parts, and the go command ("G") that starts the new code, as the
// plan says.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/plan/download_plan.h"

namespace korvane {

Result StartNewCode(const DownloadPlan& plan, LpcDownload& download);

}  // namespace korvane
