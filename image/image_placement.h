// Putting one file's data into the image at its target addresses, under
// the rules every addressed input format shares: one 4 MiB region, bytes no
// file supplied hold kErasedByte, the supplied ones are marked file bytes.
#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"
#include "image/load_failure.h"

namespace korvane {

class ImagePlacement {
 public:
  // Data already in the image (Length > 0) fixes its region; otherwise the
  // first data placed (or SetRegionFrom) chooses it.
  explicit ImagePlacement(Image& image);

  // Fixes the region as the one holding `address`, unless data was placed.
  void SetRegionFrom(std::uint64_t address);

  // Copies `bytes` to target address `address`, growing the image; marks
  // them as file bytes and extends Length. A refusal gives DataBelowImage or
  // DataBeyondRegion with `address`, or NoMemory with the size wanted.
  LoadFailure Place(std::uint64_t address, std::span<const std::uint8_t> bytes);

 private:
  bool EnsureCapacity(std::uint64_t end, std::uint64_t& wanted);

  Image& image_;
  bool region_fixed_;
};

}  // namespace korvane
