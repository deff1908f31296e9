#include "nxp/lpc_part_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "nxp/sector_plan.h"

namespace korvane {
namespace {

std::uint64_t Total(std::span<const std::uint32_t> sizes, std::size_t count) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    total += sizes[i];
  }
  return total;
}

TEST(LpcPartTable, RowZeroIsTheUnrecognisedPartAndNoOtherRowHasIdZero) {
  const LpcPartEntry& unknown = LpcPartTable[0];
  EXPECT_EQ(unknown.Id, 0U);
  EXPECT_EQ(unknown.Product, nullptr);
  EXPECT_EQ(unknown.Variant, VariantNone);
  EXPECT_EQ(unknown.CheckId2, 0U);
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_NE(LpcPartTable[row].Id, 0U);
    ASSERT_NE(LpcPartTable[row].Product, nullptr);
    EXPECT_NE(LpcPartTable[row].Variant, VariantNone);
  }
}

TEST(LpcPartTable, HoldsEachFamilyInOneGroupWithItsCount) {
  ASSERT_EQ(LpcPartTable.size(), 194U);
  const std::pair<ChipVariant, std::size_t> kGroups[] = {
      {VariantLpc8xx, 9},   {VariantLpc11xx, 72}, {VariantLpc13xx, 12}, {VariantLpc17xx, 21},
      {VariantLpc18xx, 16}, {VariantLpc2xxx, 47}, {VariantLpc43xx, 16}};
  std::size_t row = 1;
  for (const auto& [variant, count] : kGroups) {
    SCOPED_TRACE(static_cast<int>(variant));
    for (std::size_t i = 0; i < count; ++i, ++row) {
      ASSERT_LT(row, LpcPartTable.size());
      EXPECT_EQ(LpcPartTable[row].Variant, variant) << "row " << row;
    }
  }
  EXPECT_EQ(row, LpcPartTable.size());
}

TEST(LpcPartTable, SecondWordIsCheckedExactlyOnTheTwoBankFamilies) {
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    SCOPED_TRACE(std::string("LPC") + LpcPartTable[row].Product);
    const LpcPartEntry& part = LpcPartTable[row];
    const bool two_bank = part.Variant == VariantLpc18xx || part.Variant == VariantLpc43xx;
    EXPECT_EQ(part.CheckId2, two_bank ? 1U : 0U);
    EXPECT_LT(part.Id2, 256U);
    if (!two_bank) {
      EXPECT_EQ(part.Id2, 0U);
    }
  }
}

TEST(LpcPartTable, NineSectorTablesWithTheirLayouts) {
  // Each distinct table, identified by where it lives, with the families
  // that use it.
  std::map<const std::uint32_t*, std::set<ChipVariant>> users;
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    users[LpcPartTable[row].SectorSizes.data()].insert(LpcPartTable[row].Variant);
  }
  EXPECT_EQ(users.size(), 9U);

  struct Layout {
    const char* part;  // a part that uses the table
    std::size_t entries;
    std::uint64_t total_kib;
    std::uint32_t first_size;
    std::uint32_t last_size;
  };
  const Layout kLayouts[] = {
      {"824M201JHI33", 32, 32, 1024, 1024},   {"1114.../302", 32, 128, 4096, 4096},
      {"1768", 30, 512, 4096, 32768},         {"4337", 15, 512, 8192, 65536},
      {"2103", 8, 32, 4096, 4096},            {"2106", 15, 120, 8192, 8192},
      {"2109", 8, 64, 8192, 8192},            {"2294", 17, 248, 8192, 8192},
      {"2148", 28, 504, 4096, 4096},
  };
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.part);
    const LpcPartEntry* found = nullptr;
    for (const LpcPartEntry& part : LpcPartTable) {
      if (part.Product != nullptr && std::string(part.Product) == layout.part) {
        found = &part;
      }
    }
    ASSERT_NE(found, nullptr);
    const auto sizes = found->SectorSizes;
    EXPECT_EQ(sizes.size(), layout.entries);
    EXPECT_EQ(Total(sizes, sizes.size()), layout.total_kib * 1024);
    EXPECT_EQ(sizes.front(), layout.first_size);
    EXPECT_EQ(sizes.back(), layout.last_size);
  }
  // Table H: 8 × 8 KiB, 2 × 64 KiB, 7 × 8 KiB.
  const auto h = LpcPartTable[SearchLpcPartById(0x0501FF13)].SectorSizes;
  EXPECT_EQ(h[7], 8192U);
  EXPECT_EQ(h[8], 65536U);
  EXPECT_EQ(h[9], 65536U);
  EXPECT_EQ(h[10], 8192U);
}

TEST(LpcPartTable, PartsWithoutFlashHaveNoSectors) {
  const std::set<std::string> kFlashless = {"1810", "1820", "1830", "1850", "2460",
                                            "2470", "4310", "4320", "4330", "4350", "2210"};
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    SCOPED_TRACE(part.Product);
    const bool flashless = kFlashless.count(part.Product) != 0;
    EXPECT_EQ(part.FlashKiB == 0, flashless);
    EXPECT_EQ(part.SectorCount == 0, flashless);
  }
}

TEST(LpcPartTable, OnlyTheLpc122xRowsCountMoreSectorsThanTheirTable) {
  std::set<std::string> beyond;
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    if (part.SectorCount > part.SectorSizes.size()) {
      beyond.insert(part.Product);
      EXPECT_EQ(UsableSectorCount(part), part.SectorSizes.size());
    } else {
      EXPECT_EQ(UsableSectorCount(part), part.SectorCount);
    }
  }
  EXPECT_EQ(beyond,
            (std::set<std::string>{"1224.../121", "1225.../301", "1225.../321", "1226", "1227"}));
}

TEST(LpcPartTable, SearchesFindTheLastMatchingRow) {
  struct Row {
    const char* name;
    std::uint64_t id;
    std::uint64_t id2;  // used only when the first search's row asks for it
    const char* product;  // nullptr: unrecognised
  };
  const Row kRows[] = {
      {"LPC1768", 0x26013F37, 0, "1768"},
      {"shared id, later row wins", 0x0998802B, 0, "11U14(FBD,FET)48/201"},
      {"shared id, later row wins (2)", 0x2998802B, 0, "11U14(FBD,FET)48/201"},
      {"LPC1853 by second word", 0xF001D830, 0x44, "1853"},
      {"LPC1857 by second word", 0xF001D830, 0x00, "1857"},
      {"LPC18xx other second word", 0xF001D830, 0x22, nullptr},
      {"LPC4312", 0xA00BCB3F, 0x80, "4312"},
      {"LPC4312, only the low 8 bits count", 0xA00BCB3F, 0x1080, "4312"},
      {"LPC4313", 0xA00BCB3F, 0x44, "4313"},
      {"LPC4313 other second word", 0xA00BCB3F, 0x45, nullptr},
      {"LPC4337", 0xA001CA30, 0x00, "4337"},
      {"LPC2148", 0x0402FF25, 0, "2148"},
      {"LPC812 (first LPC8xx)", 0x00008122, 0, "812M101FDH20"},
      {"word 0", 0, 0, nullptr},
      {"word no row holds", 0x12345678, 0, nullptr},
      {"32-bit word in the upper half", 0x1000000000ULL + 0x26013F37, 0, nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    int found = SearchLpcPartById(row.id);
    if (found != 0 && LpcPartTable[found].CheckId2 != 0) {
      found = SearchLpcPartByIds(row.id, row.id2);
    }
    if (row.product == nullptr) {
      EXPECT_EQ(found, 0);
    } else {
      ASSERT_NE(found, 0);
      EXPECT_STREQ(LpcPartTable[found].Product, row.product);
      // No later row holds the same key.
      for (std::size_t later = static_cast<std::size_t>(found) + 1; later < LpcPartTable.size();
           ++later) {
        const bool same_id = LpcPartTable[later].Id == row.id;
        EXPECT_FALSE(same_id && (LpcPartTable[found].CheckId2 == 0 ||
                                 LpcPartTable[later].Id2 == (row.id2 & 0xFF)));
      }
    }
  }
}

TEST(LpcPartTable, EarlierRowsOfASharedIdAreNeverReported) {
  // LPC1812 to LPC1827 share their words with LPC1857 and LPC1853.
  std::set<std::string> reported;
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    int found = SearchLpcPartById(part.Id);
    if (LpcPartTable[found].CheckId2 != 0) {
      found = SearchLpcPartByIds(part.Id, part.Id2);
    }
    if (found == static_cast<int>(row)) {
      reported.insert(part.Product);
    }
  }
  for (const char* hidden : {"1812", "1813", "1815", "1817", "1822", "1823", "1825", "1827",
                             "11U14FHN33/201", "11U14(FHN,FHI)33/201"}) {
    EXPECT_EQ(reported.count(hidden), 0U) << hidden;
  }
  EXPECT_EQ(reported.count("1857"), 1U);
  EXPECT_EQ(reported.count("4313"), 1U);
}

}  // namespace
}  // namespace korvane
