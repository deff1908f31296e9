// Moves the image into the part, sector by sector in the planned order:
// each sector is prepared and erased, then every block is written into the
// boot ROM's RAM buffer ("W"), copied to flash ("C") and, with -Verify,
// compared ("M"). An image that lies in RAM is written to its own addresses
// and nothing is copied.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/plan/sector_plan.h"

namespace korvane {

// Success once sector 0 is done, or the step that failed.
Result TransferSectors(LpcDownload& download, TransferStart start);

}  // namespace korvane
