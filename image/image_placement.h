// Putting one file's data into the image at its target addresses, under
// the rules every addressed input format shares: one 4 MiB region, bytes no
// file supplied hold kErasedByte, the supplied ones are marked file bytes.
#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"
#include "image/load_failure.h"

namespace korvane {

// The image never reaches beyond one 4 MiB region: its bytes lie in
// [Offset, Offset + kImageRegionSize). This is the granule of the
// Extended Linear Address rule (LPC18xx/43xx flash banks A and B sit in
// different regions), it holds every supported part's flash, and it bounds
// what a hostile file can make the loader allocate.
inline constexpr std::uint64_t kImageRegionSize = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kImageRegionMask = 0xFFC00000;

class ImagePlacement {
 public:
  // Who names the region while the image holds no data.
  enum class RegionChoice {
    // The first data placed, or SetRegionFrom (S-record, ELF).
    FirstData,
    // The image's Offset as it stands, or an Extended Linear Address record
    // through NameRegion; data never moves it (Intel HEX).
    AddressRecords,
  };

  // Data already in the image (Length > 0) fixes its region.
  explicit ImagePlacement(Image& image, RegionChoice choice = RegionChoice::FirstData);

  // Fixes the region as the one holding `address`, unless one was chosen or
  // data was placed.
  void SetRegionFrom(std::uint64_t address);

  // An Extended Linear Address record: the region holding `address`
  // becomes the image's, until data is placed; from then on only the same
  // region is accepted (RegionChange, with `address`).
  LoadFailure NameRegion(std::uint64_t address);

  // Copies `bytes` to target address `address`, growing the image; marks
  // them as file bytes and extends Length. A refusal gives DataBelowImage or
  // DataBeyondRegion with `address`, or NoMemory with the size wanted.
  LoadFailure Place(std::uint64_t address, std::span<const std::uint8_t> bytes);

 private:
  enum class Region { Open, Chosen, HoldsData };

  bool EnsureCapacity(std::uint64_t end, std::uint64_t& wanted);

  Image& image_;
  Region region_;
};

}  // namespace korvane
