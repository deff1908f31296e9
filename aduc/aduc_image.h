// Where an image lands in ADuC70xx flash. The flash lives at 0x80000 and is
// mirrored at 0; the loader writes it through the mirror, from address 0.
// An image holds its flash contents either from 0 (linked at the mirror) or
// from 0x80000 (linked at the flash's own address), never both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/debug_output.h"
#include "base/result.h"
#include "image/image.h"

namespace korvane {

inline constexpr std::uint32_t kAducFlashAddress = 0x80000;

struct AducFlashImage {
  Result Outcome = Result::Success();
  // Why the image was refused, a level-1 line; empty when it was placed.
  std::string Refusal;
  std::size_t ImageOffset = 0;  // index in Image::Bytes of the byte for flash offset 0
  std::size_t Length = 0;       // bytes to write from flash offset 0
  bool LinkedAtFlash = false;   // the image's data lay at 0x80000
};

// Places the loaded image; prints nothing. Refused: an image that does not
// start in the first 4 MiB region (status 40) and one that holds data
// (bytes other than 0xFF) both below and from 0x80000 (status 1).
AducFlashImage PlaceAducImage(const Image& image);

// The loaded image made ready before the port is opened: placed (a refusal
// is said at level 1), its size said at level 2, and the bytes to be
// written padded to whole words.
Result PrepareAducImage(Output& out, Image& image);

}  // namespace korvane
