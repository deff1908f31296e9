/*
 * Returns a family's RAM start or transfer-buffer address from its RAM map, or nothing where the
 * family has no map.
 */
#include "nxp/plan/lpc_ram_map.h"

namespace korvane {

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant) {
  const auto map = LpcRamMapOf(variant);
  return map ? std::optional{map->start} : std::nullopt;
}

std::optional<std::uint32_t> LpcRamBaseOf(ChipVariant variant) {
  const auto map = LpcRamMapOf(variant);
  return map ? std::optional{map->base} : std::nullopt;
}

}  // namespace korvane
