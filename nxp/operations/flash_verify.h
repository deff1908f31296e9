// "-verifyonly": the image compared with the part's flash through the
// read-memory command, without erasing or writing anything. The bytes the
// input files supplied are compared, with the vector checksum as a download
// writes it; what the boot ROM covers at address 0 cannot be read and is
// left out.
#pragma once

#include "base/result.h"
#include "nxp/operations/lpc_download.h"

namespace korvane {

// Success when the flash holds the image, FlashDiffers when it does
// not, or the failure of a check or of the read.
Result VerifyFlashAgainstImage(LpcDownload& download);

}  // namespace korvane
