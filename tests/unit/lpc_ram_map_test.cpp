/*
 * Checks, for each LPC chip variant that has a RAM map, where RAM starts and where the boot
 * loader's transfer buffer lies. It also checks that a variant without a map makes the ReturnValue
 * forms exit the process with status 1, while the Of forms give std::nullopt.
 */
#include "nxp/lpc_ram_map.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(LpcRamMap, StartAndTransferBufferByFamily) {
  struct Row {
    ChipVariant variant;
    std::uint32_t start;
    std::uint32_t base;
  };
  const Row kRows[] = {
      {VariantLpc43xx, 0x10000000, 0x10000200}, {VariantLpc2xxx, 0x40000000, 0x40000200},
      {VariantLpc18xx, 0x10000000, 0x10000200}, {VariantLpc17xx, 0x10000000, 0x10000200},
      {VariantLpc13xx, 0x10000000, 0x10000300}, {VariantLpc11xx, 0x10000000, 0x10000300},
      {VariantLpc8xx, 0x10000000, 0x10000270},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.variant));
    EXPECT_EQ(ReturnValueLpcRamStart(row.variant), row.start);
    EXPECT_EQ(ReturnValueLpcRamBase(row.variant), row.base);
  }
}

TEST(LpcRamMapDeathTest, FamilyWithoutRamMapEndsTheProcess) {
  EXPECT_EXIT(ReturnValueLpcRamStart(VariantNone), ::testing::ExitedWithCode(1),
              "");
  // Values 8 and 9, cast to ChipVariant, are expected to have no RAM map, just like VariantNone.
  EXPECT_EXIT(ReturnValueLpcRamBase(static_cast<ChipVariant>(8)), ::testing::ExitedWithCode(1),
              "");
  EXPECT_EQ(LpcRamStartOf(VariantNone), std::nullopt);
  EXPECT_EQ(LpcRamBaseOf(static_cast<ChipVariant>(9)), std::nullopt);
}

}  // namespace
}  // namespace korvane
