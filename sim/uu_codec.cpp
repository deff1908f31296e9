/*
 * Converts between byte spans and single UU lines. Encoding packs each three bytes into 24 bits
 * and emits four six-bit characters. Decoding reverses this, marks bad lengths in `ok` and still
 * returns what it could read.
 */
#include "sim/uu_codec.h"

namespace korvane::sim {
namespace {

// Subtracting 0x20 and masking maps both the blank and the grave (0x60 = 0x20 + 64) to zero.
std::uint8_t SixBits(char c) { return static_cast<std::uint8_t>((c - 0x20) & 0x3F); }

char Character(std::uint32_t six_bits) {
  return six_bits == 0 ? '`' : static_cast<char>(0x20 + six_bits);
}

}  // namespace

UuLine DecodeUuLine(std::string_view line) {
  UuLine decoded;
  if (line.empty()) {
    decoded.ok = false;
    return decoded;
  }
  const std::size_t count = SixBits(line[0]);
  // A bad count only marks the line; decoding still goes on, and missing characters read as zero.
  if (count > kUuBytesPerLine) decoded.ok = false;
  const std::size_t groups = (count + 2) / 3;
  if (line.size() < 1 + 4 * groups) decoded.ok = false;
  // Characters past the line's end count as zero, so a short line yields zero-filled bytes instead
  // of reading out of range.
  auto at = [&](std::size_t i) -> std::uint32_t { return i < line.size() ? SixBits(line[i]) : 0; };
  for (std::size_t g = 0; g < groups && decoded.bytes.size() < count; ++g) {
    const std::size_t base = 1 + 4 * g;
    const std::uint32_t bits = (at(base) << 18) | (at(base + 1) << 12) | (at(base + 2) << 6) |
                               at(base + 3);
    // Stopping at count drops the padding of the last group: a count of 1 keeps only the top byte
    // of the 24 bits.
    for (int shift = 16; shift >= 0 && decoded.bytes.size() < count; shift -= 8) {
      decoded.bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
  }
  return decoded;
}

std::string EncodeUuLine(std::span<const std::uint8_t> bytes) {
  std::string line;
  line.push_back(Character(static_cast<std::uint32_t>(bytes.size())));
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
    // Bytes missing from the last group stay zero, so a single byte still produces four
    // characters.
    if (i + 1 < bytes.size()) bits |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) bits |= bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) line.push_back(Character((bits >> shift) & 0x3F));
  }
  return line;
}

}  // namespace korvane::sim
