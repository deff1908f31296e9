// What a signal that ends the run leaves behind once the download has begun
// to erase: no valid code, or sectors of the image half written.
#pragma once

#include "nxp/operations/lpc_download.h"

namespace korvane {

// Remembers, before the first erase, what a signal ending the run would
// leave behind (see RememberInterruptNotice).
void NoteFirstErase(const LpcDownload& download);

}  // namespace korvane
