/*
 * Places an image that names no address at the part's flash base, then checks that a flash image's
 * file bytes fit the usable flash before anything is erased. UsableFlashOf gives the [Base, End)
 * range that both steps use. PlaceAddresslessImage has to run before CheckImageFitsFlash, because
 * the fit check refuses any image whose offset is not exactly the flash base. WritesSectorZero
 * uses the same part table entry to decide whether sector 0 takes part in the download.
 */
#include "nxp/plan/flash_fit.h"

#include <numeric>

#include "base/debug_output.h"
#include "base/result.h"
#include "image/file_bytes.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/sector_plan.h"

namespace korvane {

namespace {

// The two-bank parts have bank A at 0x1A000000 (UM10430/UM10503 memory
// maps); the download writes bank A. The others have their flash at 0.
constexpr std::uint64_t kTwoBankFlashBase = 0x1A000000;

}  // namespace

FlashRange UsableFlashOf(const LpcPartEntry& part) {
  // End is Base plus the summed sizes of the usable sectors only. For example, two 4 KiB usable
  // sectors on a one-bank part give [0, 0x2000).
  const std::uint64_t base = NamesFlashBank(part.Variant) ? kTwoBankFlashBase : 0;
  const auto sizes = part.SectorSizes.first(UsableSectorCount(part));
  return {base, base + std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0})};
}

void PlaceAddresslessImage(Image& image, const LpcPartEntry& part) {
  // An offset that a HEX file set is kept even when it is 0; only an image with no file address
  // and offset 0 is moved.
  if (!image.AddressFromFile && image.Offset == 0) {
    image.Offset = UsableFlashOf(part).Base;
  }
}

Result CheckImageFitsFlash(const Image& image, const LpcPartEntry& part) {
  const FlashRange flash = UsableFlashOf(part);
  const std::optional<FileByteSpan> span = SpanOfFileBytes(image);
  // An image without a single file byte has nothing to place, so it passes.
  if (!span) {
    return Result::Success();
  }
  const std::uint64_t first = image.Offset + span->First;
  // Span End is exclusive, so last is the inclusive address of the final file byte.
  const std::uint64_t last = image.Offset + span->End - 1;
  if (flash.End == flash.Base) {
    DebugPrintf(1, "Image at 0x%08lX..0x%08lX, but the part has no flash to program.\n",
                static_cast<unsigned long>(first), static_cast<unsigned long>(last));
    return Result::Failure(Reason::ImageOutsideFlash);
  }
  // The sector plan counts from the flash base: an image based elsewhere
  // cannot be laid onto the sectors.
  if (first < flash.Base || first >= flash.End || image.Offset != flash.Base) {
    DebugPrintf(1,
                "Image at 0x%08lX..0x%08lX lies outside the part's flash at 0x%08lX..0x%08lX "
                "(linked for another chip or another address?).\n",
                static_cast<unsigned long>(first), static_cast<unsigned long>(last),
                static_cast<unsigned long>(flash.Base), static_cast<unsigned long>(flash.End - 1));
    return Result::Failure(Reason::ImageOutsideFlash);
  }
  // The image starts inside the flash but ends past it. For example, with flash [0, 0x8000) and
  // file bytes at 0..0x8003, last is 0x8003 and the reason is OutOfSectors.
  if (last >= flash.End) {
    DebugPrintf(1, "Image at 0x%08lX..0x%08lX runs past the part's flash at 0x%08lX..0x%08lX.\n",
                static_cast<unsigned long>(first), static_cast<unsigned long>(last),
                static_cast<unsigned long>(flash.Base), static_cast<unsigned long>(flash.End - 1));
    DebugPrintf(1, "Program too large; running out of Flash sectors.\n");
    return Result::Failure(Reason::OutOfSectors);
  }
  return Result::Success();
}

bool WritesSectorZero(const Image& image, const LpcPartEntry& part, bool ram_resident) {
  // Returning early on zero usable sectors also keeps SectorSizes[0] from being read on a part
  // without flash.
  if (ram_resident || UsableSectorCount(part) == 0) {
    return false;
  }
  // The range is relative to the image. It covers sector 0 because the fit check requires Offset
  // to equal the flash base.
  return HoldsFileBytes(image, 0, part.SectorSizes[0]);
}

}  // namespace korvane
