// The RAM layout of each LPC family's boot ROM in ISP mode: where on-chip
// RAM begins, where the program's transfer buffer for the write-to-RAM
// command ("W") sits, and the RAM the ROM keeps for itself: its variables at
// the bottom of RAM (the ISP chapters' "RAM used by ISP command handler")
// and its flash-programming work area and stack at the top.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

namespace korvane {

struct LpcRamMap {
  std::uint32_t start;  // first address of on-chip SRAM
  std::uint32_t base;   // the program's transfer buffer
  // The RAM the ISP command handler keeps for itself, [first, end).
  std::uint32_t isp_first;
  std::uint32_t isp_end;
  // Bytes at the top of the contiguous RAM that the ROM keeps: the 32-byte
  // flash-programming work area and up to 256 bytes of stack below it (0
  // where the family's manual documents no such area).
  std::uint32_t top_reserved;
};

// Indexed by the family code (ChipVariant); entry 0 has no RAM map.
// clang-format off
inline constexpr std::optional<LpcRamMap> kLpcRamMaps[] = {
    std::nullopt,
    LpcRamMap{0x10000000, 0x10000200, 0x10080000, 0x10080200, 288},  // 1: LPC43xx
    LpcRamMap{0x40000000, 0x40000200, 0x40000120, 0x40000200, 288},  // 2: LPC2xxx
    LpcRamMap{0x10000000, 0x10000200, 0x10080000, 0x10080200, 288},  // 3: LPC18xx
    LpcRamMap{0x10000000, 0x10000200, 0x10000118, 0x10000200, 288},  // 4: LPC17xx
    LpcRamMap{0x10000000, 0x10000300, 0x1000017C, 0x1000025C, 288},  // 5: LPC13xx
    LpcRamMap{0x10000000, 0x10000300, 0x1000017C, 0x1000025C, 288},  // 6: LPC11xx
    // 7: LPC8xx, above the ROM stack, which grows down from 0x10000270, and
    // at the floor below which a part under CRP1 refuses writes (0x10000300
    // on LPC81x/82x; LPC84x rows carry their own buffer above 0x10000600);
    // the flash-programming work area takes the top 32 bytes (the stack
    // lies at the bottom).
    LpcRamMap{0x10000000, 0x10000300, 0x10000000, 0x10000270, 32},
};
// clang-format on

constexpr std::optional<LpcRamMap> LpcRamMapAt(std::uint32_t family_code) {
  if (family_code >= std::size(kLpcRamMaps)) {
    return std::nullopt;
  }
  return kLpcRamMaps[family_code];
}

// The bytes the write command sends for a block: whole groups of four
// 45-byte UU lines; plain bytes where the data is binary (LPC8xx).
constexpr std::uint64_t LpcWrittenBytes(std::uint64_t block_length, bool uu_data) {
  constexpr std::uint64_t kUuGroupBytes = 180;
  if (!uu_data) {
    return block_length;
  }
  return (block_length + kUuGroupBytes - 1) / kUuGroupBytes * kUuGroupBytes;
}

// A block of `block_length` written to `buffer` stays inside the contiguous
// RAM, clear of the ISP's own RAM and below the top-of-RAM area.
constexpr bool BlockFitsFreeRam(const LpcRamMap& map, std::uint32_t buffer,
                                std::uint32_t block_length, bool uu_data,
                                std::uint32_t contiguous_kib) {
  const std::uint64_t written_end = buffer + LpcWrittenBytes(block_length, uu_data);
  const std::uint64_t ram_end = map.start + std::uint64_t{contiguous_kib} * 1024;
  const bool clear_of_isp = written_end <= map.isp_first || buffer >= map.isp_end;
  return buffer >= map.start && clear_of_isp && written_end <= ram_end - map.top_reserved;
}

}  // namespace korvane
