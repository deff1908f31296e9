/*
 * Rounds an image's data length up to whole 32-bit words and fills its buffer with erased bytes to
 * match.
 */
#include "image/word_alignment.h"

#include <cstddef>

#include "base/debug_output.h"

namespace korvane {

void AlignImage(Output& out, Image& image, std::uint64_t length) {
  if (length % 4 != 0) {
    // A length of 0x13 gives (0x16) & ~3 = 0x14, so one byte of padding is added to Length.
    const std::uint64_t aligned = (length + 3) & ~std::uint64_t{3};
    out.Printf(2, "Warning:  data not aligned to 32 bits, padded (length was %lX, now %lX)\n",
                static_cast<unsigned long>(length), static_cast<unsigned long>(aligned));
    image.Length += aligned - length;
  }
  // The buffer is grown even when no padding was needed, and it is never shrunk.
  if (image.Bytes.size() < image.Length) {
    image.Bytes.resize(static_cast<std::size_t>(image.Length), kErasedByte);
  }
}

}  // namespace korvane
