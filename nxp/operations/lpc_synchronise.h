// Contact with an LPC boot ROM and identification of the part: the
// automatic baud-rate synchronisation ("?" / "Synchronized"), the crystal
// frequency, unlock ("U 23130"), boot code version ("K") and part
// identification ("J"), looked up in LpcPartTable.
#pragma once

#include "nxp/operations/lpc_download.h"

namespace korvane {

// Leaves DetectedPart and the start time in place and returns 0, or returns
// the failure value of the step that failed.
int SynchroniseAndIdentify(LpcDownload& download);

}  // namespace korvane
