/*
 * Trims a flash range so that it skips the low bytes the boot ROM maps over the flash, and gives
 * the mapped size for each variant.
 */
#include "nxp/compare_range.h"

namespace korvane {

std::uint32_t BootRomMappedBytes(ChipVariant variant) {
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

std::optional<CompareRange> CompareRangeOf(std::uint64_t flash_address, std::uint64_t ram_address,
                                           std::uint64_t copy_size, std::uint32_t mapped_bytes) {
  if (flash_address >= mapped_bytes) {
    return CompareRange{flash_address, ram_address, copy_size};
  }
  // With flash 0, size 256 and 64 mapped bytes, 64 are skipped, giving flash 64, RAM + 64 and size
  // 192. A range that lies wholly inside the mapped bytes gives nothing.
  const std::uint64_t skipped = mapped_bytes - flash_address;
  if (copy_size <= skipped) {
    return std::nullopt;
  }
  return CompareRange{mapped_bytes, ram_address + skipped, copy_size - skipped};
}

}  // namespace korvane
