// Where an image without an address of its own lands on the two-bank parts.
#pragma once

#include "nxp/lpc_download.h"

namespace korvane {

// Flash bank A of LPC18xx/43xx (UM10430/UM10503 memory map); the boot ROM
// starts the code found there.
inline constexpr std::uint64_t kLpcFlashBankA = 0x1A000000;

// On the two-bank parts address 0 is neither flash nor RAM: an image based
// at 0 (every raw binary, "-bin") is a flash image for the start of bank A.
// Other parts and images keep their address.
void PlaceImageInFlashBank(LpcDownload& download);

}  // namespace korvane
