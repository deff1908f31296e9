// What the compare command ("M") can check after a copy. While the boot ROM
// runs, the start of its own code is mapped over flash address 0: the first
// 64 bytes on the ARM7 parts (LPC2xxx user manuals, "Memory re-mapping and
// boot block"), the first 512 bytes on the Cortex-M families LPC8xx,
// LPC11xx/LPC12xx, LPC13xx and LPC17xx (their ISP chapters, compare
// command). A compare over that region reads boot ROM, not flash, and fails
// although the flash is right, so it is left out. The two-bank parts keep
// their flash at 0x1A000000, where nothing is mapped over it.
#pragma once

#include <cstdint>
#include <optional>

#include "nxp/plan/lpc_part_table.h"

namespace korvane {

constexpr std::uint32_t BootRomMappedBytes(ChipVariant variant) {
  switch (variant) {
    case ChipVariant::Lpc2xxx:
      return 64;
    case ChipVariant::Lpc8xx:
    case ChipVariant::Lpc11xx:
    case ChipVariant::Lpc13xx:
    case ChipVariant::Lpc17xx:
      return 512;
    case ChipVariant::Lpc18xx:
    case ChipVariant::Lpc43xx:
    case ChipVariant::None:
      break;
  }
  return 0;
}
static_assert(BootRomMappedBytes(ChipVariant::Lpc2xxx) == 64);
static_assert(BootRomMappedBytes(ChipVariant::Lpc17xx) == 512);
static_assert(BootRomMappedBytes(ChipVariant::Lpc43xx) == 0);

struct CompareRange {
  std::uint64_t FlashAddress = 0;
  std::uint64_t RamAddress = 0;
  std::uint64_t Size = 0;

  friend bool operator==(const CompareRange&, const CompareRange&) = default;
};

// The part of a copy (flash address, RAM address, size) that a compare can
// check; nothing when the whole copy lies in the mapped region.
std::optional<CompareRange> CompareRangeOf(std::uint64_t flash_address, std::uint64_t ram_address,
                                           std::uint64_t copy_size, std::uint32_t mapped_bytes);

}  // namespace korvane
