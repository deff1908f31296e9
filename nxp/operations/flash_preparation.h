// Between identification and the sector transfer: the vector checksum that
// makes the boot ROM accept the code, the layout of an image that lies in
// RAM, flow control for LPC8xx, and the erase of sector 0 (or of the whole
// flash) that invalidates the old code before anything new is written.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/plan/sector_plan.h"

namespace korvane {

// Extends an image shorter than the vector table with 0xFF and writes the
// checksum word into it; a flash image that holds no file byte in sector 0
// is left as it is. Fails with InternalTable for a part the
// table does not know.
Result PatchImageVectorChecksum(LpcDownload& download);

// Decides whether the image is meant for the part's RAM and, if so, gives
// the run's copy of the part row one "sector" from the transfer buffer to
// the end of RAM. Fails with RamImageOutOfRange for a RAM image that does
// not fit there, or InternalTable for a part without a RAM map.
Result ApplyRamResidentLayout(LpcDownload& download);

// Switches LPC8xx flow control off, announces the order, wipes the flash
// (-wipe) or erases sector 0 when the image writes it, and gives the sector
// where a RAM transfer begins. Fails with the step that failed.
Result EraseBeforeProgramming(LpcDownload& download, TransferStart& start);

}  // namespace korvane
