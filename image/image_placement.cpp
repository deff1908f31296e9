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

}  // namespace

ImagePlacement::ImagePlacement(Image& image, RegionChoice choice)
    : image_(image),
      region_(image.Length > 0                           ? Region::HoldsData
              : choice == RegionChoice::AddressRecords ? Region::Chosen
                                                         : Region::Open) {}

void ImagePlacement::SetRegionFrom(std::uint64_t address) {
  if (region_ != Region::Open) return;
  image_.Offset = address & kImageRegionMask;
  image_.AddressFromFile = true;
  region_ = Region::Chosen;
}

LoadFailure ImagePlacement::NameRegion(std::uint64_t address) {
  const std::uint64_t region = address & kImageRegionMask;
  if (region_ != Region::HoldsData) {
    image_.Offset = region;
    image_.AddressFromFile = true;
    region_ = Region::Chosen;
  } else if (region != image_.Offset) {
    return Refusal(LoadProblem::RegionChange, address);
  }
  return {};
}

// Grows by doubling, so that many small records cost no quadratic copying,
// but never past the region: the caller has checked that `end` lies in it.
bool ImagePlacement::EnsureCapacity(std::uint64_t end, std::uint64_t& wanted) {
  if (end <= image_.Bytes.size()) return true;
  std::uint64_t capacity = std::max<std::uint64_t>(image_.Bytes.size(), 4096);
  while (capacity < end) capacity *= 2;
  capacity = std::max(std::min(capacity, kImageRegionSize), end);
  try {
    image_.Bytes.resize(static_cast<std::size_t>(capacity), kErasedByte);
  } catch (const std::bad_alloc&) {
    wanted = capacity;
    return false;
  } catch (const std::length_error&) {
    wanted = capacity;
    return false;
  }
  return true;
}

LoadFailure ImagePlacement::Place(std::uint64_t address, std::span<const std::uint8_t> bytes) {
  SetRegionFrom(address);
  if (address < image_.Offset) return Refusal(LoadProblem::DataBelowImage, address);
  const std::uint64_t start = address - image_.Offset;
  const std::uint64_t end = start + bytes.size();
  if (start >= kImageRegionSize || end > kImageRegionSize) {
    return Refusal(LoadProblem::DataBeyondRegion, address);
  }
  if (std::uint64_t wanted = 0; !EnsureCapacity(end, wanted)) {
    return Refusal(LoadProblem::NoMemory, wanted);
  }
  std::copy(bytes.begin(), bytes.end(),
            image_.Bytes.begin() + static_cast<std::ptrdiff_t>(start));
  // The map is kept even for a record without data, so that such an image
  // reads as holding no file byte.
  if (image_.FileBytes.size() < end) {
    image_.FileBytes.resize(static_cast<std::size_t>(end), false);
  }
  MarkFileBytes(image_, start, end);
  image_.Length = std::max(image_.Length, end);
  image_.AddressFromFile = true;
  region_ = Region::HoldsData;
  return {};
}

}  // namespace korvane
