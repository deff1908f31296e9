// Parts whose UART ISP is known to fail above some speed.
#pragma once

#include "nxp/operations/lpc_download.h"

namespace korvane {

// LPC177x/8x errata ISP.1: the UART ISP is not reliable above 57600 baud
// (the ROM's baud rate falls far from the one asked for: 108108 for 115200).
// On those parts a faster port gets a level-1 warning; the download goes on.
void WarnAboveIspSpeedLimit(const LpcDownload& download);

}  // namespace korvane
