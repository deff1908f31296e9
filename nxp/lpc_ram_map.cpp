/*
 * Wraps the constexpr table lookups as out-of-line functions. The ReturnValue forms also print a
 * level-1 message when a variant or part has no RAM entry. They then pass the empty optional on
 * unchanged to the caller.
 */
#include "nxp/lpc_ram_map.h"

#include "base/debug_output.h"
#include "base/status.h"

namespace korvane {

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant) {
  const auto map = LpcRamMapOf(variant);
  // Empty for index 0 and for any variant past the end of kLpcRamMaps.
  return map ? std::optional{map->start} : std::nullopt;
}

std::optional<std::uint32_t> LpcRamBaseOf(ChipVariant variant) {
  const auto map = LpcRamMapOf(variant);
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

std::optional<std::uint32_t> ReturnValueLpcTransferBuffer(const LpcPartEntry& part) {
  // A part's own nonzero TransferBuffer is returned even when its variant has no map.
  const auto base = LpcTransferBufferOf(part);
  if (!base) {
    DebugPrintf(1, "Error in ReturnValueLpcRamBase (%d)\n", static_cast<int>(part.Variant));
  }
  return base;
}

}  // namespace korvane
