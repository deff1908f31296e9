// Where a part's flash lies as the boot ROM's read, erase and blank check
// commands see it: one bank at the flash base, or on the two-bank
// LPC18xx/43xx parts bank A at 0x1A000000 and bank B at 0x1B000000, each
// with the same sector layout; and the bottom of the address space that the
// boot ROM covers with itself while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nxp/lpc_part_table.h"

namespace korvane {

struct FlashBank {
  std::uint32_t Number = 0;  // the bank argument of "P", "E" and "I" on two-bank parts
  char Letter = 'A';
  std::uint64_t Base = 0;
  std::uint64_t Size = 0;
};

// Every bank of the part's flash; none for a part without flash.
std::vector<FlashBank> FlashBanksOf(const LpcPartEntry& part);

// Bytes from address 0 that the boot ROM maps over the flash in ISP mode, so
// that reads and compares there return its own bytes: the first 64 on the
// ARM7 parts, the first 512 on the Cortex-M parts with flash at 0; none on
// the two-bank parts, whose flash does not lie at 0.
constexpr std::uint64_t BootRomOverlayBytes(ChipVariant variant) {
  switch (variant) {
    case VariantLpc2xxx:
      return 64;
    case VariantLpc8xx:
    case VariantLpc11xx:
    case VariantLpc13xx:
    case VariantLpc17xx:
      return 512;
    case VariantLpc18xx:
    case VariantLpc43xx:
    case VariantNone:
      break;
  }
  return 0;
}
static_assert(BootRomOverlayBytes(VariantLpc2xxx) == 64);
static_assert(BootRomOverlayBytes(VariantLpc17xx) == 512);
static_assert(BootRomOverlayBytes(VariantLpc43xx) == 0);

// "P s e", "E s e" and "I s e" with the bank behind on two-bank parts.
std::string SectorCommand(char letter, const LpcPartEntry& part, std::uint32_t first,
                          std::uint32_t last, const FlashBank& bank);

// The address of `sector`'s first byte in `bank`.
std::uint64_t SectorAddress(const LpcPartEntry& part, const FlashBank& bank, std::uint32_t sector);

}  // namespace korvane
