// Where each LPC family's on-chip RAM begins and where the boot loader's
// write-to-RAM command ("W") puts the program's transfer buffer. The boot
// ROM keeps its own variables and stack at the bottom of RAM (the ISP
// chapters' "RAM used by ISP command handler"), so the buffer sits above.
#pragma once

#include <cstdint>
#include <optional>

#include "nxp/lpc_part_table.h"

namespace korvane {

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant);
std::optional<std::uint32_t> LpcRamBaseOf(ChipVariant variant);

// The same lookups for the download: a variant without an entry is an
// internal table error, reported at level 1; the download then fails with
// status 1.
std::optional<std::uint32_t> ReturnValueLpcRamStart(ChipVariant variant);
std::optional<std::uint32_t> ReturnValueLpcRamBase(ChipVariant variant);

}  // namespace korvane
