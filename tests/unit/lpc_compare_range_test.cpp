/*
 * Checks how many bytes at the bottom of flash each LPC family's boot ROM maps over, and how
 * CompareRangeOf trims a flash-to-RAM compare so that it leaves those bytes out, or gives nothing
 * when none are left.
 */
#include "nxp/plan/compare_range.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(LpcCompareRange, BootRomMappedRegionByFamily) {
  EXPECT_EQ(BootRomMappedBytes(ChipVariant::Lpc2xxx), 64U);
  // Every Cortex-M family here has 512 bytes mapped, against 64 on the ARM7 family; the cast
  // prints the failing variant.
  for (const ChipVariant cortex : {ChipVariant::Lpc8xx, ChipVariant::Lpc11xx, ChipVariant::Lpc13xx, ChipVariant::Lpc17xx}) {
    EXPECT_EQ(BootRomMappedBytes(cortex), 512U) << static_cast<int>(cortex);
  }
  // Flash at 0x1A000000: nothing mapped over it.
  EXPECT_EQ(BootRomMappedBytes(ChipVariant::Lpc18xx), 0U);
  EXPECT_EQ(BootRomMappedBytes(ChipVariant::Lpc43xx), 0U);
}

TEST(LpcCompareRange, LeavesOutTheMappedRegion) {
  struct Row {
    const char* name;
    std::uint64_t flash;
    std::uint64_t copy_size;
    std::uint32_t mapped;
    std::optional<CompareRange> expected;
  };
  constexpr std::uint64_t kRam = 0x10000200;
  // Straddling row: 1024 bytes copied from flash 256 with 512 mapped, so 256 bytes lie under the
  // region; the compare starts at flash 512 and RAM kRam+256, for 1024-256=768 bytes. A copy lying
  // wholly inside the region gives nullopt.
  const Row kRows[] = {
      {"ARM7 first block", 0, 4096, 64, CompareRange{64, kRam + 64, 4032}},
      {"Cortex-M first block", 0, 4096, 512, CompareRange{512, kRam + 512, 3584}},
      {"Cortex-M copy of 512 at 0: nothing left", 0, 512, 512, std::nullopt},
      {"LPC810 second quarter", 256, 256, 512, std::nullopt},
      {"block straddling the region", 256, 1024, 512, CompareRange{512, kRam + 256, 768}},
      {"block above the region", 4096, 4096, 512, CompareRange{4096, kRam, 4096}},
      {"bank A", 0x1A000000, 8192, 0, CompareRange{0x1A000000, kRam, 8192}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CompareRangeOf(row.flash, kRam, row.copy_size, row.mapped), row.expected);
  }
}

}  // namespace
}  // namespace korvane
