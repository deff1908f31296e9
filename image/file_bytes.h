// Questions about which image bytes came from the input files. An image
// without a map (FileBytes empty) holds file bytes at every offset below
// its Length.
#pragma once

#include <cstdint>
#include <optional>

#include "image/image.h"

namespace korvane {

// Marks image offsets [begin, end) as supplied by a file.
void MarkFileBytes(Image& image, std::uint64_t begin, std::uint64_t end);

// True when any offset in [begin, end) holds a file byte.
bool HoldsFileBytes(const Image& image, std::uint64_t begin, std::uint64_t end);

// The offsets of the first file byte and one past the last, if any.
struct FileByteSpan {
  std::uint64_t First = 0;
  std::uint64_t End = 0;
};
std::optional<FileByteSpan> SpanOfFileBytes(const Image& image);

}  // namespace korvane
