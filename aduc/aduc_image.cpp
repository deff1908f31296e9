#include "aduc/aduc_image.h"

#include <algorithm>

#include "base/debug_output.h"

namespace korvane {

namespace {

// Index of the first byte that is not erased flash; the size when none is.
std::size_t FirstData(std::span<const std::uint8_t> bytes) {
  return static_cast<std::size_t>(
      std::find_if(bytes.begin(), bytes.end(),
                   [](std::uint8_t byte) { return byte != kErasedByte; }) -
      bytes.begin());
}

AducFlashImage Refused(int status) {
  AducFlashImage placed;
  placed.Result = StageResult::Failure(status);
  return placed;
}

}  // namespace

AducFlashImage PlaceAducImage(const Image& image) {
  if (image.Offset != 0) {
    DebugPrintf(1,
                "The image lies at 0x%08lX, outside the ADuC70xx flash (at 0x%05X, mirrored at "
                "0); nothing was sent to the target.\n",
                static_cast<unsigned long>(image.Offset), static_cast<unsigned>(kAducFlashAddress));
    return Refused(kExitAducImageTooLarge);
  }
  const std::size_t length =
      std::min(static_cast<std::size_t>(image.Length), image.Bytes.size());
  const std::span<const std::uint8_t> bytes(image.Bytes.data(), length);
  const std::size_t split = std::min(length, std::size_t{kAducFlashAddress});
  const std::span<const std::uint8_t> mirror = bytes.first(split);
  const std::span<const std::uint8_t> flash = bytes.subspan(split);

  AducFlashImage placed;
  const std::size_t high = FirstData(flash);
  if (high == flash.size()) {
    placed.Length = split;
    return placed;
  }
  if (const std::size_t low = FirstData(mirror); low < mirror.size()) {
    DebugPrintf(1,
                "The image holds data at 0x%05zX and at 0x%05zX: the ADuC70xx flash at 0x%05X is "
                "mirrored at 0, so both are the same flash. Link the image at one of them.\n",
                low, kAducFlashAddress + high, static_cast<unsigned>(kAducFlashAddress));
    return Refused(kExitAducAmbiguousImage);
  }
  placed.ImageOffset = kAducFlashAddress;
  placed.Length = flash.size();
  placed.LinkedAtFlash = true;
  return placed;
}

std::span<const std::uint8_t> AducFlashBytes(const Image& image, const AducFlashImage& placed) {
  return std::span(image.Bytes).subspan(placed.ImageOffset, placed.Length);
}

}  // namespace korvane
