#include "image/image_placement.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "image/file_bytes.h"

namespace korvane {

namespace {

LoadFailure Refusal(LoadProblem problem, std::uint64_t address) {
  LoadFailure failure;
  failure.Problem = problem;
  failure.Address = address;
  return failure;
}

// Grows by doubling, so that many small records cost no quadratic copying,
// but never past the region: the caller has checked that `end` lies in it.
bool EnsureCapacity(Image& region, std::uint64_t end, std::uint64_t& wanted) {
  if (end <= region.Bytes.size()) return true;
  std::uint64_t capacity = std::max<std::uint64_t>(region.Bytes.size(), 4096);
  while (capacity < end) capacity *= 2;
  capacity = std::max(std::min(capacity, kImageRegionSize), end);
  try {
    region.Bytes.resize(static_cast<std::size_t>(capacity), kErasedByte);
  } catch (const std::bad_alloc&) {
    wanted = capacity;
    return false;
  } catch (const std::length_error&) {
    wanted = capacity;
    return false;
  }
  return true;
}

// The first offset in [start, start + bytes) that holds a file byte other
// than the one `bytes` brings there; offsets below `free_below` may be
// written over.
std::optional<std::uint64_t> FirstDifference(const Image& region, std::uint64_t start,
                                             std::span<const std::uint8_t> bytes,
                                             std::uint64_t free_below) {
  for (std::uint64_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t offset = start + i;
    if (offset >= region.Length) break;
    if (offset < free_below) continue;
    if (region.Bytes[static_cast<std::size_t>(offset)] != bytes[static_cast<std::size_t>(i)] &&
        HoldsFileBytes(region, offset, offset + 1)) {
      return offset;
    }
  }
  return std::nullopt;
}

}  // namespace

ImagePlacement::ImagePlacement(Image& image, RegionChoice choice, PlacementWatch* watch)
    : image_(image),
      region_(image.Length > 0                         ? Region::HoldsData
              : choice == RegionChoice::AddressRecords ? Region::Chosen
                                                       : Region::Open),
      choice_(choice),
      raw_binary_end_(image.AddressFromFile ? 0 : image.Length),
      watch_(watch) {}

void ImagePlacement::SetRegionFrom(std::uint64_t address) {
  if (region_ != Region::Open) return;
  image_.Offset = address & kImageRegionMask;
  image_.AddressFromFile = true;
  region_ = Region::Chosen;
}

void ImagePlacement::NameRegion(std::uint64_t address) {
  if (region_ == Region::HoldsData) return;
  image_.Offset = address & kImageRegionMask;
  image_.AddressFromFile = true;
  region_ = Region::Chosen;
}

Image* ImagePlacement::RegionFor(std::uint64_t address, bool& added) {
  added = false;
  // The first region's Offset need not lie on a region boundary (an image put
  // together by hand): data at or above it within 4 MiB belongs there.
  const bool in_first = (address >= image_.Offset && address - image_.Offset < kImageRegionSize) ||
                        (address & kImageRegionMask) == (image_.Offset & kImageRegionMask);
  // A region named by address records takes all data until data is placed;
  // one named by the lowest ELF segment leaves the others their own region.
  if (in_first || region_ == Region::Open ||
      (region_ == Region::Chosen && choice_ == RegionChoice::AddressRecords)) {
    return &image_;
  }
  const std::uint64_t region = address & kImageRegionMask;
  for (Image& more : image_.MoreRegions) {
    if (more.Offset == region) return &more;
  }
  if (image_.MoreRegions.size() + 1 >= kMaxImageRegions) return nullptr;
  Image& more = image_.MoreRegions.emplace_back();
  more.Offset = region;
  more.AddressFromFile = true;
  added = true;
  return &more;
}

LoadFailure ImagePlacement::Place(std::uint64_t address, std::span<const std::uint8_t> bytes,
                                  std::size_t position) {
  SetRegionFrom(address);
  bool added = false;
  Image* const region = RegionFor(address, added);
  if (region == nullptr) return Refusal(LoadProblem::RegionChange, address);
  // A second region just made for data that cannot be placed goes again.
  const auto refuse = [&](LoadFailure failure) {
    if (added) image_.MoreRegions.pop_back();
    return failure;
  };
  if (address < region->Offset) return refuse(Refusal(LoadProblem::DataBelowImage, address));
  const std::uint64_t start = address - region->Offset;
  const std::uint64_t end = start + bytes.size();
  if (start >= kImageRegionSize || end > kImageRegionSize) {
    return refuse(Refusal(LoadProblem::DataBeyondRegion, address));
  }
  const std::uint64_t free_below = region == &image_ ? raw_binary_end_ : 0;
  if (const std::optional<std::uint64_t> differs =
          FirstDifference(*region, start, bytes, free_below)) {
    LoadFailure overlap = Refusal(LoadProblem::OverlappingData, region->Offset + *differs);
    overlap.Byte = bytes[static_cast<std::size_t>(*differs - start)];
    overlap.EarlierByte = region->Bytes[static_cast<std::size_t>(*differs)];
    return overlap;
  }
  if (std::uint64_t wanted = 0; !EnsureCapacity(*region, end, wanted)) {
    return refuse(Refusal(LoadProblem::NoMemory, wanted));
  }
  std::copy(bytes.begin(), bytes.end(), region->Bytes.begin() + static_cast<std::ptrdiff_t>(start));
  // The map is kept even for a record without data, so that such an image
  // reads as holding no file byte.
  if (region->FileBytes.size() < end) {
    region->FileBytes.resize(static_cast<std::size_t>(end), false);
  }
  MarkFileBytes(*region, start, end);
  region->Length = std::max(region->Length, end);
  image_.AddressFromFile = true;
  region_ = Region::HoldsData;
  if (watch_ != nullptr && position < watch_->Before && watch_->Address >= address &&
      watch_->Address - address < bytes.size()) {
    watch_->Position = position;
  }
  return {};
}

}  // namespace korvane
