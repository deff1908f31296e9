#include "nxp/plan/lpc_ram_map.h"

#include <cstring>

#include "base/debug_output.h"
#include "base/status.h"

namespace korvane {

std::optional<std::uint32_t> LpcRamStartOf(ChipVariant variant) {
  const auto map = LpcRamMapOf(variant);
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
  const auto base = LpcTransferBufferOf(part);
  if (!base) {
    DebugPrintf(1, "Error in ReturnValueLpcRamBase (%d)\n", static_cast<int>(part.Variant));
  }
  return base;
}

void ExplainRefusedLowBufferWrite(const LpcPartEntry& part, const char* answer) {
  constexpr std::uint32_t kCrp1WriteFloor = 0x10000300;
  if (part.TransferBuffer == 0 || part.TransferBuffer >= kCrp1WriteFloor) {
    return;
  }
  const char* line_end = std::strchr(answer, '\n');
  if (line_end == nullptr || std::strncmp(line_end + 1, "19", 2) != 0 ||
      (line_end[3] >= '0' && line_end[3] <= '9')) {
    return;
  }
  DebugPrintf(1,
              "LPC%s takes its blocks at 0x%08lX, below 0x%08lX, where the boot ROM refuses "
              "writes under code read protection CRP1.\n",
              part.Product, static_cast<unsigned long>(part.TransferBuffer),
              static_cast<unsigned long>(kCrp1WriteFloor));
}

}  // namespace korvane
