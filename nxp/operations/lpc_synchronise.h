// Contact with an LPC boot ROM and identification of the part: the
// automatic baud-rate synchronisation ("?" / "Synchronized"), the crystal
// frequency, unlock ("U 23130"), boot code version ("K") and part
// identification ("J"), looked up in LpcPartTable.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"

namespace korvane {

// Leaves DetectedPart and the start time in place, or fails with the step
// that failed.
Result SynchroniseAndIdentify(LpcDownload& download);

// For a part the identification did not find in the part table: says so at
// level 1 with its identification words and where parts are added, and
// fails (Reason::InternalTable). Succeeds for a recognised part.
Result RefuseUnknownPart(const LpcDownload& download);

}  // namespace korvane
