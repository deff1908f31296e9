// Carries a download plan out on the port: echo off and flow control as
// planned, the first erase, every sector's prepare and erase, every block's
// write, copy and compare, then the start of the new code. Every decision
// was made by the plan; this only talks to the boot ROM and reports.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/plan/download_plan.h"

namespace korvane {

Result CarryOutDownload(const DownloadPlan& plan, LpcDownload& download);

}  // namespace korvane
