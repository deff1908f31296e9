// Counting line ends in the NXP boot ROM's answers. The ROM ends its lines
// with CR LF, but while it comes out of reset or changes speed it can emit
// stray bytes, so a line end is taken as a CR followed by any 7-bit byte
// other than CR; a byte of 0x80 or above is noise on the line (a wrong baud
// rate or a binary answer) and ends the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

class LineEndCounter {
 public:
  explicit LineEndCounter(std::size_t wanted) : wanted_(wanted) {}

  struct ChunkResult {
    bool HighByte = false;  // the chunk held a byte of 0x80 or above
  };

  // Scans one chunk whose first byte lies at `offset` in the answer. A CR at
  // the end of a chunk pairs with the first byte of the next one.
  ChunkResult Scan(std::span<const std::uint8_t> chunk, std::size_t offset);

  std::size_t Count() const { return count_; }
  bool ReachedWanted() const { return count_ >= wanted_; }

  // Offset just behind the last line end that counted at or beyond the
  // wanted number; nothing before the wanted number was reached.
  std::optional<std::size_t> CutPoint() const { return cut_point_; }

 private:
  std::size_t wanted_;
  std::size_t count_ = 0;
  bool carriage_return_ = false;
  std::optional<std::size_t> cut_point_;
};

}  // namespace korvane
