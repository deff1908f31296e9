// Properties every addressed input format must give an image, checked by
// the S-record and ELF fuzz targets: each region of the image (at most two)
// lies in one 4 MiB region,
// bytes no file supplied are erased, and writing the file bytes back as
// S-records and reading them again gives the same image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "fuzz/fuzz_check.h"
#include "image/file_bytes.h"
#include "image/image.h"
#include "image/image_placement.h"
#include "image/srecord.h"

namespace korvane::fuzz {

// HoldsFileBytes for one offset, without a search: the checks below ask
// for every byte of images up to 4 MiB.
inline bool IsFileByte(const Image& image, std::size_t at) {
  if (image.FileBytes.empty()) return at < image.Length;
  return at < image.FileBytes.size() && image.FileBytes[at];
}

// The file bytes of `image` (its first region, then the second) as S3
// records of up to 32 bytes, and an S7 record with the start address.
inline std::string FileBytesAsSrecords(const Image& image) {
  std::string text;
  auto record = [&text](char type, std::uint32_t address, const std::uint8_t* data,
                        std::size_t count) {
    char digits[3];
    unsigned sum = 0;
    auto put = [&](unsigned byte) {
      std::snprintf(digits, sizeof digits, "%02X", byte & 0xFFu);
      text += digits;
      sum += byte & 0xFFu;
    };
    text += 'S';
    text += type;
    put(static_cast<unsigned>(count + 5));
    for (int shift = 24; shift >= 0; shift -= 8) put(address >> shift);
    for (std::size_t i = 0; i < count; ++i) put(data[i]);
    put(~sum);
    text += '\n';
  };
  std::vector<const Image*> regions = {&image};
  for (const Image& more : image.MoreRegions) regions.push_back(&more);
  for (const Image* region : regions) {
    std::size_t at = 0;
    while (at < region->Length) {
      if (!IsFileByte(*region, at)) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < region->Length && end - at < 32 && IsFileByte(*region, end)) ++end;
      record('3', static_cast<std::uint32_t>(region->Offset + at), region->Bytes.data() + at,
             end - at);
      at = end;
    }
  }
  record('7', static_cast<std::uint32_t>(image.StartAddress), nullptr, 0);
  return text;
}

// `image` was converted from an empty one without a failure.
inline void RequireRegionRules(const Image& region) {
  Require((region.Offset & ~kImageRegionMask) == 0, "a region starts at a region boundary");
  Require(region.Length <= kImageRegionSize, "a region stays within 4 MiB");
  Require(region.Bytes.size() >= region.Length, "the buffer holds the whole region");
  Require(region.FileBytes.size() <= region.Length, "no file byte lies beyond the region");
  for (std::size_t at = 0; at < region.Length; ++at) {
    Require(IsFileByte(region, at) || region.Bytes[at] == kErasedByte,
            "bytes no file supplied are erased");
  }
}

inline void RequireSameFileBytes(const Image& image, const Image& again) {
  for (std::size_t at = 0; at < image.Length; ++at) {
    const bool file = IsFileByte(image, at);
    Require(file == IsFileByte(again, at), "the same file bytes");
    Require(!file || again.Bytes[at] == image.Bytes[at], "the same bytes");
  }
}

inline void RequireImageRules(const Image& image) {
  RequireRegionRules(image);
  Require(image.MoreRegions.size() < kMaxImageRegions, "at most two regions");
  for (const Image& more : image.MoreRegions) {
    RequireRegionRules(more);
    Require((more.Offset & kImageRegionMask) != (image.Offset & kImageRegionMask),
            "the second region is another region");
  }
  // Written back as S-records, the file bytes read as the same image.
  Image again;
  const std::string text = FileBytesAsSrecords(image);
  Output quiet;
  quiet.SetLevel(0);
  const LoadFailure result = ConvertSrecord(quiet, text, again);
  Require(!result.Failed(), "the file bytes written back read without fault");
  const bool any = SpanOfFileBytes(image).has_value();
  Require(!any || again.Offset == image.Offset, "the same region");
  Require(again.StartAddress == image.StartAddress, "the same start address");
  RequireSameFileBytes(image, again);
  if (!image.MoreRegions.empty() && again.MoreRegions.size() == 1) {
    RequireSameFileBytes(image.MoreRegions.front(), again.MoreRegions.front());
  }
}

}  // namespace korvane::fuzz
