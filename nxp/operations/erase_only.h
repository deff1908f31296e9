// "-eraseonly": every sector of every flash bank prepared and erased, then
// each checked blank.
#pragma once

#include "nxp/operations/lpc_download.h"

namespace korvane {

// Returns 0 when the whole flash is blank afterwards, kNxpEraseNotBlank when
// a sector is not, or the failure of a refused command.
int EraseWholeFlash(LpcDownload& download);

}  // namespace korvane
