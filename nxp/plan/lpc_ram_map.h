// Each part's RAM as the download uses it: the family's RAM start, the
// transfer buffer (the part's own where it has one), and the check that the
// part's largest block fits the RAM the boot ROM leaves free.
#pragma once

#include <cstdint>
#include <optional>

#include "nxp/plan/lpc_part_table.h"
#include "nxp/plan/lpc_ram_layout.h"

namespace korvane {

constexpr std::optional<LpcRamMap> LpcRamMapOf(ChipVariant variant) {
  return LpcRamMapAt(static_cast<std::uint32_t>(variant));
}

// The part's transfer buffer: its own, or its family's.
constexpr std::optional<std::uint32_t> LpcTransferBufferOf(const LpcPartEntry& part) {
  if (part.TransferBuffer != 0) {
    return part.TransferBuffer;
  }
  const auto map = LpcRamMapOf(part.Variant);
  return map ? std::optional{map->base} : std::nullopt;
}

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant);
std::optional<std::uint32_t> LpcRamBaseOf(ChipVariant variant);

}  // namespace korvane
