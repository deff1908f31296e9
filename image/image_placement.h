// Putting one file's data into the image at its target addresses, under
// the rules every addressed input format shares: each byte lies in one of
// at most two 4 MiB regions, bytes no file supplied hold kErasedByte, the
// supplied ones are marked file bytes, and no byte is given two values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "image/image.h"
#include "image/load_failure.h"

namespace korvane {

// An image region never reaches beyond 4 MiB: its bytes lie in
// [Offset, Offset + kImageRegionSize). This is the granule of the
// Extended Linear Address rule, it holds every supported part's flash (or
// one bank of it), and it bounds what a hostile file can make the loader
// allocate.
inline constexpr std::uint64_t kImageRegionSize = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kImageRegionMask = 0xFFC00000;
// The two flash banks of LPC18xx/43xx (0x1A000000 and 0x1B000000) lie in
// two regions; no part needs a third.
inline constexpr std::size_t kMaxImageRegions = 2;
static_assert((0x1A000000 & kImageRegionMask) != (0x1B000000 & kImageRegionMask));

// Notes which record (text position, or ELF program header) last placed
// data at Address, for naming the earlier of two records that overlap.
// Records at or past Before are not noted.
struct PlacementWatch {
  std::uint64_t Address = 0;
  std::size_t Before = SIZE_MAX;
  std::optional<std::size_t> Position;
};

class ImagePlacement {
 public:
  // Who names the first region while the image holds no data.
  enum class RegionChoice {
    // The first data placed, or SetRegionFrom (S-record, ELF).
    FirstData,
    // The image's Offset as it stands, or an Extended Linear Address record
    // through NameRegion (Intel HEX).
    AddressRecords,
  };

  // Data already in the image (Length > 0) fixes its first region.
  explicit ImagePlacement(Image& image, RegionChoice choice = RegionChoice::FirstData,
                          PlacementWatch* watch = nullptr);

  // Fixes the first region as the one holding `address`, unless one was
  // chosen or data was placed.
  void SetRegionFrom(std::uint64_t address);

  // An Extended Linear Address record: while the image holds no data, the
  // region holding `address` becomes its first. Once data is placed, data
  // goes to the region its address lies in.
  void NameRegion(std::uint64_t address);

  // Copies `bytes` to target address `address` in the region holding it
  // (the first region, the second one, or a new second one), growing it;
  // marks them as file bytes and extends its Length. Data may repeat bytes
  // already placed, and may write over a raw binary loaded before any
  // addressed file, but gives no file byte another value. `position` is the
  // record's (for the watch). A refusal gives DataBelowImage or
  // DataBeyondRegion with `address`, RegionChange with `address` (a third
  // region), OverlappingData with the first address whose file byte differs
  // (Byte the new value, EarlierByte the old), or NoMemory with the size
  // wanted. Nothing is placed when it refuses.
  LoadFailure Place(std::uint64_t address, std::span<const std::uint8_t> bytes,
                    std::size_t position = 0);

 private:
  enum class Region { Open, Chosen, HoldsData };

  // The region `address` belongs in, or nullptr (a third region); `added`
  // tells whether the second region was made for it just now.
  Image* RegionFor(std::uint64_t address, bool& added);

  Image& image_;
  Region region_;
  RegionChoice choice_;
  // A raw binary named before every addressed file: the files that follow
  // may write over its bytes.
  std::uint64_t raw_binary_end_;
  PlacementWatch* watch_;
};

}  // namespace korvane
