/*
 * Records and answers which image offsets came from input files through Image::FileBytes, where an
 * empty map stands for every offset below Length.
 */
#include "image/file_bytes.h"

#include <algorithm>

namespace korvane {

void MarkFileBytes(Image& image, std::uint64_t begin, std::uint64_t end) {
  if (end <= begin) return;
  // The map grows with false only as far as the marked range, so it may stay shorter than Bytes.
  if (image.FileBytes.size() < end) {
    image.FileBytes.resize(static_cast<std::size_t>(end), false);
  }
  std::fill(image.FileBytes.begin() + static_cast<std::ptrdiff_t>(begin),
            image.FileBytes.begin() + static_cast<std::ptrdiff_t>(end), true);
}

bool HoldsFileBytes(const Image& image, std::uint64_t begin, std::uint64_t end) {
  if (image.FileBytes.empty()) {
    return begin < std::min(end, image.Length);
  }
  // Offsets past the map's end hold no file byte, whatever Length says.
  end = std::min<std::uint64_t>(end, image.FileBytes.size());
  if (end <= begin) return false;
  return std::find(image.FileBytes.begin() + static_cast<std::ptrdiff_t>(begin),
                   image.FileBytes.begin() + static_cast<std::ptrdiff_t>(end),
                   true) != image.FileBytes.begin() + static_cast<std::ptrdiff_t>(end);
}

std::optional<FileByteSpan> SpanOfFileBytes(const Image& image) {
  const auto& bytes = image.FileBytes;
  if (bytes.empty()) {
    if (image.Length == 0) return std::nullopt;
    return FileByteSpan{0, image.Length};
  }
  const auto first = std::find(bytes.begin(), bytes.end(), true);
  if (first == bytes.end()) return std::nullopt;
  // rend() - last is one past the last true offset: for the map false, true, true, false, First is
  // 1 and End is 3.
  const auto last = std::find(bytes.rbegin(), bytes.rend(), true);
  return FileByteSpan{static_cast<std::uint64_t>(first - bytes.begin()),
                      static_cast<std::uint64_t>(bytes.rend() - last)};
}

}  // namespace korvane
