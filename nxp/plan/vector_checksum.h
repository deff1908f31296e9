// The boot ROM starts user code only when the first eight 32-bit words of
// flash add up to 0 modulo 2^32 ("Criterion for Valid User Code" in the LPC
// user manuals' ISP chapters). One reserved vector holds the balancing
// value: the word at 0x14 on the ARM7 parts (LPC2xxx), the word at 0x1C on
// the Cortex-M parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "nxp/plan/lpc_part_table.h"

namespace korvane {

inline constexpr std::size_t kVectorTableBytes = 32;

// Byte offset of the checksum word for a family; none for ChipVariant::None.
std::optional<std::size_t> VectorChecksumSlot(ChipVariant variant);

// Writes the two's complement of the sum of the other seven words into the
// slot (little-endian) and returns the word written.
std::uint32_t PatchVectorChecksum(std::span<std::uint8_t, kVectorTableBytes> vectors,
                                  std::size_t slot);

}  // namespace korvane
