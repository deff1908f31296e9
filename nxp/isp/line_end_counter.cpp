/*
 * Counts CR-then-byte line ends across chunks of one answer, keeping the CR state between Scan
 * calls so that a pair split over two chunks still counts.
 */
#include "nxp/isp/line_end_counter.h"

namespace korvane {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kFirstHighByte = 0x80;

}  // namespace

LineEndCounter::ChunkResult LineEndCounter::Scan(std::span<const std::uint8_t> chunk,
                                                 std::size_t offset) {
  ChunkResult result;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const std::uint8_t byte = chunk[i];
    if (byte == kCarriageReturn) {
      carriage_return_ = true;
    } else if (byte >= kFirstHighByte) {
      carriage_return_ = false;
      result.HighByte = true;
    } else if (carriage_return_) {
      carriage_return_ = false;
      ++count_;
      if (count_ >= wanted_) {
        cut_point_ = offset + i + 1;
      }
    }
  }
  return result;
}

}  // namespace korvane
