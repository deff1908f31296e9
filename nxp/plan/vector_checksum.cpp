/*
 * Computes the word that makes the first eight vector-table words add up to zero and stores it in
 * the family's checksum slot, with every word read and written little-endian.
 */
#include "nxp/plan/vector_checksum.h"

namespace korvane {

namespace {

std::uint32_t LoadLittleEndian(std::span<const std::uint8_t, 4> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void StoreLittleEndian(std::span<std::uint8_t, 4> bytes, std::uint32_t word) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

}  // namespace

// All Cortex-M families share slot 0x1C; ChipVariant::None, like any value outside the enum, falls
// through to nothing.
std::optional<std::size_t> VectorChecksumSlot(ChipVariant variant) {
  switch (variant) {
    case ChipVariant::Lpc2xxx:
      return 0x14;
    case ChipVariant::Lpc43xx:
    case ChipVariant::Lpc18xx:
    case ChipVariant::Lpc17xx:
    case ChipVariant::Lpc13xx:
    case ChipVariant::Lpc11xx:
    case ChipVariant::Lpc8xx:
      return 0x1C;
    case ChipVariant::None:
      break;
  }
  return std::nullopt;
}

std::uint32_t PatchVectorChecksum(std::span<std::uint8_t, kVectorTableBytes> vectors,
                                  std::size_t slot) {
  // Zeroing the slot first means the loop sums only the other seven words, whatever the slot held
  // before.
  StoreLittleEndian(vectors.subspan(slot).first<4>(), 0);
  std::uint32_t sum = 0;
  for (std::size_t word = 0; word < kVectorTableBytes; word += 4) {
    sum += LoadLittleEndian(vectors.subspan(word).first<4>());
  }
  // Unsigned negation wraps modulo 2^32: a sum of 0x00000010 gives 0xFFFFFFF0, and the eight words
  // then add up to 0.
  const std::uint32_t checksum = 0U - sum;
  StoreLittleEndian(vectors.subspan(slot).first<4>(), checksum);
  return checksum;
}

}  // namespace korvane
