/*
 * Trims the range a compare checks after a copy so that it skips flash addresses below
 * mapped_bytes.
 */
#include "nxp/plan/compare_range.h"

namespace korvane {

std::optional<CompareRange> CompareRangeOf(std::uint64_t flash_address, std::uint64_t ram_address,
                                           std::uint64_t copy_size, std::uint32_t mapped_bytes) {
  if (flash_address >= mapped_bytes) {
    return CompareRange{flash_address, ram_address, copy_size};
  }
  // Example: flash 0, copy 256, mapped 64 gives a compare at flash 64, RAM plus 64, of 192 bytes.
  const std::uint64_t skipped = mapped_bytes - flash_address;
  if (copy_size <= skipped) {
    return std::nullopt;
  }
  return CompareRange{mapped_bytes, ram_address + skipped, copy_size - skipped};
}

}  // namespace korvane
