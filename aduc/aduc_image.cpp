#include "aduc/aduc_image.h"

#include <algorithm>
#include <utility>

#include "base/debug_output.h"
#include "base/text_format.h"
#include "image/file_bytes.h"
#include "image/word_alignment.h"

namespace korvane {

namespace {

// Offset of the first byte a file supplied in [begin, end); `end` when none.
std::size_t FirstFileByte(const Image& image, std::size_t begin, std::size_t end) {
  for (std::size_t offset = begin; offset < end; ++offset) {
    if (HoldsFileBytes(image, offset, offset + 1)) return offset;
  }
  return end;
}

AducFlashImage Refused(Reason reason, std::string why) {
  AducFlashImage placed;
  placed.Outcome = Result::Failure(reason);
  placed.Refusal = std::move(why);
  return placed;
}

}  // namespace

AducFlashImage PlaceAducImage(const Image& image) {
  // A second 4 MiB region lies beyond the flash whichever region is first.
  const std::uint64_t outside =
      image.Offset != 0 ? image.Offset
                        : (image.MoreRegions.empty() ? 0 : image.MoreRegions.front().Offset);
  if (outside != 0) {
    return Refused(
        Reason::AducImageTooLarge,
        FormatText("The image lies at 0x%08lX, outside the ADuC70xx flash (at 0x%05X, "
                   "mirrored at 0); nothing was sent to the target.\n",
                   static_cast<unsigned long>(outside), static_cast<unsigned>(kAducFlashAddress)));
  }
  const std::size_t length = std::min(static_cast<std::size_t>(image.Length), image.Bytes.size());
  const std::size_t split = std::min(length, std::size_t{kAducFlashAddress});

  AducFlashImage placed;
  const std::size_t high = FirstFileByte(image, split, length);
  if (high == length) {
    placed.Length = split;
    return placed;
  }
  if (const std::size_t low = FirstFileByte(image, 0, split); low < split) {
    return Refused(Reason::AducAmbiguousImage,
                   FormatText("The image holds data at 0x%05zX and at 0x%05zX: the ADuC70xx "
                              "flash at 0x%05X is mirrored at 0, so both are the same flash. "
                              "Link the image at one of them.\n",
                              low, high, static_cast<unsigned>(kAducFlashAddress)));
  }
  placed.ImageOffset = kAducFlashAddress;
  placed.Length = length - split;
  placed.LinkedAtFlash = true;
  return placed;
}

Result PrepareAducImage(Output& out, Image& image) {
  // ADuC70xx flash is written from 0 whether the image was linked there or
  // at 0x80000: the size is that of the bytes to be written, and an image
  // that is both is refused before the port is opened.
  const AducFlashImage placed = PlaceAducImage(image);
  if (placed.Outcome.Failed()) {
    out.Printf(1, "%s", placed.Refusal.c_str());
    return placed.Outcome;
  }
  out.Printf(2, "Image size : %ld\n", static_cast<long>(placed.Length));
  AlignImage(out, image, placed.Length);
  return Result::Success();
}

}  // namespace korvane
