#include "nxp/plan/lpc_part_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvane {
namespace {

// The table's own shape (row zero, family groups, second words, sector
// tables, flashless parts) is checked where it is written, at compile time;
// these are the searches over it.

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
      {"LPC1815 by both words", 0xF001DB3F, 0x22, "1815"},
      {"LPC1812 by both words", 0xF00BDB3F, 0x80, "1812"},
      {"LPC1827 by both words", 0xF001DB3C, 0x00, "1827"},
      // A second word the first word's rows lack: the flash row of the
      // family the second word stands for (2 x 384 KiB; bank A alone).
      {"LPC18xx other second word", 0xF001D830, 0x22, "1825"},
      {"LPC18xx bank A alone", 0xF001DA30, 0x80, "1822"},
      {"LPC18xx second word of no geometry", 0xF001D830, 0x21, nullptr},
      {"LPC43xx other second word", 0xA001CA30, 0x22, "4325"},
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
    const LpcPartEntry* found = SearchLpcPartById(row.id);
    if (found != nullptr && found->CheckId2 != 0) {
      found = SearchLpcPartByIds(row.id, row.id2);
    }
    if (row.product == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->Product, row.product);
      // No later row holds the same key.
      for (std::size_t later = static_cast<std::size_t>(LpcPartRowNumber(found)) + 1;
           later < LpcPartTable.size(); ++later) {
        const bool same_id = LpcPartTable[later].Id == row.id;
        EXPECT_FALSE(same_id &&
                     (found->CheckId2 == 0 || LpcPartTable[later].Id2 == (row.id2 & 0xFF)));
      }
    }
  }
}

TEST(LpcPartTable, EarlierRowsOfASharedIdAreNeverReported) {
  // LPC1812 to LPC1827 share their words with LPC1857 and LPC1853.
  std::set<std::string> reported;
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    const LpcPartEntry* found = SearchLpcPartById(part.Id);
    if (found != nullptr && found->CheckId2 != 0) {
      found = SearchLpcPartByIds(part.Id, part.Id2);
    }
    if (found == &part) {
      reported.insert(part.Product);
    }
  }
  for (const char* hidden : {"11U14FHN33/201", "11U14(FHN,FHI)33/201"}) {
    EXPECT_EQ(reported.count(hidden), 0U) << hidden;
  }
  // Every LPC18xx flash part by words of its own.
  for (const char* lpc18xx : {"1812", "1813", "1815", "1817", "1822", "1823", "1825", "1827",
                              "1833", "1837", "1853", "1857"}) {
    EXPECT_EQ(reported.count(lpc18xx), 1U) << lpc18xx;
  }
  EXPECT_EQ(reported.count("4313"), 1U);
}

TEST(LpcPartTable, RowNumbersAreTablePositions) {
  // Diagnostics print the row number of the detected part, 0 when unknown.
  EXPECT_EQ(LpcPartRowNumber(nullptr), 0);
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    EXPECT_EQ(LpcPartRowNumber(&LpcPartTable[row]), static_cast<int>(row));
  }
  EXPECT_EQ(LpcPartRowNumber(SearchLpcPartById(0x26013F37)), 128);  // LPC1768
  const LpcPartEntry copy = LpcPartTable[128];
  EXPECT_EQ(LpcPartRowNumber(&copy), 0) << "a copy is not a row of the table";
}

// The geometry of a two-bank flash part follows the second word, whatever
// row the words find.
TEST(LpcPartTable, TwoBankFlashFollowsTheSecondWord) {
  struct Geometry {
    std::uint64_t id2;
    std::uint32_t flash_kib;
    std::uint32_t sectors;
  };
  const Geometry kGeometries[] = {{0x00, 1024, 15}, {0x22, 768, 13}, {0x44, 512, 11},
                                  {0x80, 512, 15}};
  for (const std::uint64_t id : {0xF001D830ULL, 0xF001DA30ULL, 0xF001DB3CULL, 0xF00BDB3FULL,
                                 0xA001CA30ULL, 0xA00BCB3CULL}) {
    for (const Geometry& geometry : kGeometries) {
      SCOPED_TRACE(testing::Message() << std::hex << id << "/" << geometry.id2);
      const LpcPartEntry* found = SearchLpcPartByIds(id, geometry.id2);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->FlashKiB, geometry.flash_kib);
      EXPECT_EQ(found->SectorCount, geometry.sectors);
      EXPECT_EQ(found->Id2, geometry.id2);
    }
  }
}

TEST(LpcPartTable, AnUnknownPartIsTheEmptyRow) {
  const LpcPartEntry& unknown = LpcPartOrUnknown(nullptr);
  EXPECT_EQ(&unknown, &LpcPartTable[0]);
  EXPECT_EQ(unknown.Variant, ChipVariant::None);
  EXPECT_EQ(unknown.Product, nullptr);
  EXPECT_EQ(unknown.CheckId2, 0U);
  EXPECT_EQ(unknown.SectorCount, 0U);
  const LpcPartEntry* lpc4337 = SearchLpcPartByIds(0xA001CA30, 0);
  ASSERT_NE(lpc4337, nullptr);
  EXPECT_EQ(&LpcPartOrUnknown(lpc4337), lpc4337);
}

}  // namespace
}  // namespace korvane
