/*
 * Moves an image based at address 0 to flash bank A on the variants that NamesFlashBank accepts.
 */
#include "nxp/flash_bank_placement.h"

#include "nxp/isp_commands.h"

namespace korvane {

void PlaceImageInFlashBank(LpcDownload& download) {
  if (NamesFlashBank(download.Part.Variant) && download.Target.Offset == 0) {
    download.Target.Offset = kLpcFlashBankA;
  }
}

}  // namespace korvane
