// Where a part's flash lies as the boot ROM's read, erase and blank check
// commands see it: one bank at the flash base, or on the two-bank
// LPC18xx/43xx parts bank A at 0x1A000000 and bank B at 0x1B000000, each
// with the same sector layout. The bottom of the address space that the boot
// ROM covers with itself while it runs is BootRomMappedBytes
// (nxp/compare_range.h, included here for the readers of the flash).
#pragma once

#include <cstdint>
#include <vector>

#include "nxp/plan/compare_range.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// LPC18xx and LPC43xx have two flash banks and name the bank as a third
// argument of prepare, erase and blank check.
constexpr bool NamesFlashBank(ChipVariant variant) {
  return variant == ChipVariant::Lpc43xx || variant == ChipVariant::Lpc18xx;
}
static_assert(NamesFlashBank(ChipVariant::Lpc18xx) && !NamesFlashBank(ChipVariant::Lpc17xx));

// The part's flash as a download uses it, [Base, End): from the flash base
// (0, or bank A at 0x1A000000 on LPC18xx/43xx) over the usable sectors.
struct FlashRange {
  std::uint64_t Base = 0;
  std::uint64_t End = 0;
};

FlashRange UsableFlashOf(const LpcPartEntry& part);

struct FlashBank {
  std::uint32_t Number = 0;  // the bank argument of "P", "E" and "I" on two-bank parts
  char Letter = 'A';
  std::uint64_t Base = 0;
  std::uint64_t Size = 0;
};

// Every bank of the part's flash; none for a part without flash.
std::vector<FlashBank> FlashBanksOf(const LpcPartEntry& part);

// The address of `sector`'s first byte in `bank`.
std::uint64_t SectorAddress(const LpcPartEntry& part, const FlashBank& bank, std::uint32_t sector);

}  // namespace korvane
