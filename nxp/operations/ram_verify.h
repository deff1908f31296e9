// -Verify of a RAM image: nothing copies it to flash, so no compare command
// checks it; it is read back ("R", which the boot ROM allows outside its
// own RAM) and compared here, before the go command starts it.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/plan/download_plan.h"

namespace korvane {

// Reads back every block of the RAM image `plan` wrote and compares it with
// the image. A block that differs fails as a refused compare
// (Step::CopyCompare, COMPARE_ERROR); where the boot ROM refuses to read
// (code read protection) the image is said to be not verified, the run's
// facts note it, and the result is a success. `verified` tells which.
Result VerifyRamImage(const DownloadPlan& plan, LpcDownload& download, bool& verified);

}  // namespace korvane
