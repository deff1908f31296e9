// Where a flash image lies on the identified part, checked before anything
// is erased: every byte the input files supplied must fall into the flash
// the download can use, from the flash base over the usable sectors.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "image/image.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// The part's flash as the download uses it: [Base, End).
struct FlashRange {
  std::uint64_t Base = 0;
  std::uint64_t End = 0;
};
FlashRange UsableFlashOf(const LpcPartEntry& part);

// An image built from raw binaries alone names no address (its offset is
// 0 and no HEX file set it): it goes to the part's flash base (0, or bank A
// at 0x1A000000 on LPC18xx/43xx).
void PlaceAddresslessImage(Image& image, const LpcPartEntry& part);

// Success when every file byte of the (flash) image lies in the usable
// flash. Otherwise reports at level 1 and fails with ImageOutsideFlash when
// the image begins outside the flash (linked for another part or address),
// or OutOfSectors when it begins inside but runs past its end.
Result CheckImageFitsFlash(const Image& image, const LpcPartEntry& part);

// The flash image holds file bytes in sector 0, where the vector table and
// its checksum lie: only then is sector 0 erased, patched and written. An
// image that lies in RAM (`ram_resident`) writes no flash sector.
bool WritesSectorZero(const Image& image, const LpcPartEntry& part, bool ram_resident);

}  // namespace korvane
