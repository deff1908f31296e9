// Putting one file's data into the image at its target addresses, under
// the rules every addressed input format shares: one 4 MiB region, bytes no
// file supplied hold kErasedByte, the supplied ones are marked file bytes.
#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"

namespace korvane {

enum class PlacementStatus {
  Ok,
  BelowImage,    // the data starts below the image's Offset
  BeyondRegion,  // the data reaches past Offset + 4 MiB
  NoMemory,      // the image could not be enlarged
};

class ImagePlacement {
 public:
  // Data already in the image (Length > 0) fixes its region; otherwise the
  // first data placed (or SetRegionFrom) chooses it.
  explicit ImagePlacement(Image& image);

  // Fixes the region as the one holding `address`, unless data was placed.
  void SetRegionFrom(std::uint64_t address);

  // Copies `bytes` to target address `address`, growing the image; marks
  // them as file bytes and extends Length. NoMemory leaves `wanted` at the
  // size asked for.
  PlacementStatus Place(std::uint64_t address, std::span<const std::uint8_t> bytes);

  std::uint64_t Wanted() const { return wanted_; }

 private:
  bool EnsureCapacity(std::uint64_t end);

  Image& image_;
  bool region_fixed_;
  std::uint64_t wanted_ = 0;
};

}  // namespace korvane
