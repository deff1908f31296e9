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
