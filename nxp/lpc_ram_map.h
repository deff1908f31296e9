// Where each LPC family's on-chip RAM begins and where the boot loader's
// write-to-RAM command ("W") puts the program's transfer buffer. The boot
// ROM keeps its own variables at the bottom of RAM (the ISP chapters' "RAM
// used by ISP command handler") and its flash-programming work area and
// stack at the top, so the buffer sits above the one and each part's
// largest block stays below the other.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

#include "nxp/lpc_part_table.h"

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

// Indexed by ChipVariant; entry 0 (VariantNone) has no RAM map.
// clang-format off
inline constexpr std::optional<LpcRamMap> kLpcRamMaps[] = {
    std::nullopt,
    LpcRamMap{0x10000000, 0x10000200, 0x10080000, 0x10080200, 288},  // VariantLpc43xx
    LpcRamMap{0x40000000, 0x40000200, 0x40000120, 0x40000200, 288},  // VariantLpc2xxx
    LpcRamMap{0x10000000, 0x10000200, 0x10080000, 0x10080200, 288},  // VariantLpc18xx
    LpcRamMap{0x10000000, 0x10000200, 0x10000118, 0x10000200, 288},  // VariantLpc17xx
    LpcRamMap{0x10000000, 0x10000300, 0x1000017C, 0x1000025C, 288},  // VariantLpc13xx
    LpcRamMap{0x10000000, 0x10000300, 0x1000017C, 0x1000025C, 288},  // VariantLpc11xx
    // VariantLpc8xx: above the ROM stack, which grows down from 0x10000270.
    LpcRamMap{0x10000000, 0x10000270, 0x10000000, 0x10000270, 0},
};
// clang-format on

constexpr std::optional<LpcRamMap> LpcRamMapOf(ChipVariant variant) {
  if (variant >= std::size(kLpcRamMaps)) {
    return std::nullopt;
  }
  return kLpcRamMaps[variant];
}

// The bytes the write command sends for a block: whole groups of four
// 45-byte UU lines, plain bytes on LPC8xx.
constexpr std::uint64_t LpcWrittenBytes(std::uint64_t block_length, ChipVariant variant) {
  constexpr std::uint64_t kUuGroupBytes = 180;
  if (variant == VariantLpc8xx) {
    return block_length;
  }
  return (block_length + kUuGroupBytes - 1) / kUuGroupBytes * kUuGroupBytes;
}

// The part's transfer buffer: its own, or its family's.
constexpr std::optional<std::uint32_t> LpcTransferBufferOf(const LpcPartEntry& part) {
  if (part.TransferBuffer != 0) {
    return part.TransferBuffer;
  }
  const auto map = LpcRamMapOf(part.Variant);
  return map ? std::optional{map->base} : std::nullopt;
}

// The largest block of the part, written to its buffer, stays inside its
// contiguous RAM, clear of the ISP's own RAM and below the top-of-RAM area.
constexpr bool LargestBlockFitsFreeRam(const LpcPartEntry& part) {
  const auto map = LpcRamMapOf(part.Variant);
  const auto buffer = LpcTransferBufferOf(part);
  if (!map || !buffer) {
    return false;
  }
  const std::uint64_t written_end = *buffer + LpcWrittenBytes(part.MaxCopySize, part.Variant);
  const std::uint64_t ram_end = map->start + std::uint64_t{ContiguousRamKiB(part)} * 1024;
  const bool clear_of_isp = written_end <= map->isp_first || *buffer >= map->isp_end;
  return *buffer >= map->start && clear_of_isp && written_end <= ram_end - map->top_reserved;
}

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant);
std::optional<std::uint32_t> LpcRamBaseOf(ChipVariant variant);

// The same lookups for the download: a variant without an entry is an
// internal table error, reported at level 1; the download then fails with
// status 1.
std::optional<std::uint32_t> ReturnValueLpcRamStart(ChipVariant variant);
// Below the family's buffer address a RAM image may hold only padding.
std::optional<std::uint32_t> ReturnValueLpcRamBase(ChipVariant variant);
// Where the blocks for flash go, the part's own buffer where it has one.
std::optional<std::uint32_t> ReturnValueLpcTransferBuffer(const LpcPartEntry& part);

// Under CRP1 the LPC11xx/13xx boot ROM refuses writes below 0x10000300
// (CODE_READ_PROTECTION_ENABLED). A part whose own buffer lies there
// (LPC1110) cannot be programmed so; after a refused write that says 19
// this prints why, at level 1. Nothing for other parts or answers.
void ExplainRefusedLowBufferWrite(const LpcPartEntry& part, const char* answer);

}  // namespace korvane
