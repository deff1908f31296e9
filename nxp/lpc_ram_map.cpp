#include "nxp/lpc_ram_map.h"

#include "base/debug_output.h"
#include "base/status.h"

namespace korvane {

namespace {

struct RamMap {
  std::uint32_t start;  // first address of on-chip SRAM
  std::uint32_t base;   // the program's transfer buffer
};

// Indexed by ChipVariant; entry 0 (VariantNone) has no RAM map.
constexpr std::optional<RamMap> kRamMaps[] = {
    std::nullopt,
    RamMap{0x10000000, 0x10000200},  // VariantLpc43xx
    RamMap{0x40000000, 0x40000200},  // VariantLpc2xxx
    RamMap{0x10000000, 0x10000200},  // VariantLpc18xx
    RamMap{0x10000000, 0x10000200},  // VariantLpc17xx
    RamMap{0x10000000, 0x10000300},  // VariantLpc13xx
    RamMap{0x10000000, 0x10000300},  // VariantLpc11xx
    RamMap{0x10000000, 0x10000270},  // VariantLpc8xx: above the ROM stack at 0x10000270
};

std::optional<RamMap> RamMapOf(ChipVariant variant) {
  if (variant >= std::size(kRamMaps)) {
    return std::nullopt;
  }
  return kRamMaps[variant];
}

}  // namespace

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant) {
  const auto map = RamMapOf(variant);
  return map ? std::optional{map->start} : std::nullopt;
}

std::optional<std::uint32_t> LpcRamBaseOf(ChipVariant variant) {
  const auto map = RamMapOf(variant);
  return map ? std::optional{map->base} : std::nullopt;
}

std::optional<std::uint32_t> ReturnValueLpcRamStart(ChipVariant variant) {
  const auto start = LpcRamStartOf(variant);
  if (!start) {
    DebugPrintf(1, "Error in ReturnValueLpcRamStart (%d)\n", static_cast<int>(variant));
  }
  return start;
}

std::optional<std::uint32_t> ReturnValueLpcRamBase(ChipVariant variant) {
  const auto base = LpcRamBaseOf(variant);
  if (!base) {
    DebugPrintf(1, "Error in ReturnValueLpcRamBase (%d)\n", static_cast<int>(variant));
  }
  return base;
}

}  // namespace korvane
