/*
 * Checks the LPC part catalog. FindLpcPart resolves a query to a part, GeometryOf derives sectors,
 * banks and RAM regions from that part, and CopyRulesOf gives the copy sizes and flash alignment
 * allowed. Every entry of AllLpcParts must also have geometry that agrees with its recorded RAM
 * size and sector count.
 */
#include "sim/part_catalog.h"

#include <gtest/gtest.h>

namespace korvane::sim {
namespace {

// A query may be the name in either case, the bare number, or the ID in hex or decimal: 0x26013F37
// and 637615927 are the same value. "LPC1114" with no suffix still resolves, here to the /102
// entry.
TEST(PartCatalog, FindsPartsByNameAndId) {
  struct Case {
    const char* query;
    const char* product;
  } const cases[] = {
      {"LPC1768", "1768"},           {"lpc1768", "1768"},
      {"1768", "1768"},              {"0x26013F37", "1768"},
      {"637615927", "1768"},         {"LPC1114/102", "1114.../102"},
      {"LPC11E14/401", "11E14(FHN33,FBD48,FBD64)/401"},
      {"LPC4313", "4313"},           {"LPC810M021FN8", "810M021FN8"},
      {"LPC2148", "2148"},           {"LPC1114", "1114.../102"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto part = FindLpcPart(c.query);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->product, c.product);
  }
  EXPECT_FALSE(FindLpcPart("LPC9999").has_value());
  EXPECT_FALSE(FindLpcPart("").has_value());
  // An unknown name, an empty query and an ID that matches no part all yield nothing.
  EXPECT_FALSE(FindLpcPart("0x12345678").has_value());
}

TEST(PartCatalog, GeometryFollowsTheHardware) {
  struct Case {
    const char* part;
    std::uint32_t sectors;
    std::uint32_t bank_bytes;
    std::uint32_t banks;
    std::uint32_t first_ram;
  } const cases[] = {
      {"LPC1768", 30, 512 * 1024, 1, 32 * 1024},
      {"LPC1751", 8, 32 * 1024, 1, 8 * 1024},
      {"LPC4313", 11, 256 * 1024, 2, 32 * 1024},
      {"LPC4312", 15, 512 * 1024, 1, 32 * 1024},
      {"LPC4337", 15, 512 * 1024, 2, 32 * 1024},
      {"LPC1227", 32, 128 * 1024, 1, 8 * 1024},
      {"LPC2148", 27, 500 * 1024, 1, 32 * 1024},
      {"LPC2106", 15, 120 * 1024, 1, 64 * 1024},
      {"LPC824M201JHI33", 32, 32 * 1024, 1, 8 * 1024},
      {"LPC4330", 0, 0, 0, 128 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    auto part = FindLpcPart(c.part);
    ASSERT_TRUE(part.has_value());
    const PartGeometry geometry = GeometryOf(*part);
    EXPECT_EQ(geometry.sector_sizes.size(), c.sectors);
    EXPECT_EQ(geometry.BankBytes(), c.bank_bytes);
    EXPECT_EQ(geometry.bank_count, c.banks);
    // This is asserted before ram[0] is read, so a part without RAM regions stops the case instead
    // of being indexed past the end.
    ASSERT_FALSE(geometry.ram.empty());
    EXPECT_EQ(geometry.ram[0].size, c.first_ram);
  }
}

TEST(PartCatalog, EveryPartHasUsableGeometry) {
  for (const LpcPart& part : AllLpcParts()) {
    SCOPED_TRACE(DisplayName(part));
    const PartGeometry geometry = GeometryOf(part);
    std::uint32_t ram = 0;
    for (const AddressRange& region : geometry.ram) ram += region.size;
    EXPECT_EQ(ram, part.ram_kib * 1024);
    // A part has zero banks exactly when it has zero sectors, as the flashless LPC4330 shows with
    // zero of each.
    EXPECT_EQ(geometry.bank_count == 0, part.sector_count == 0);
  }
}

TEST(PartCatalog, CopyRulesByFamily) {
  // The LPC1768 allows 4096 but neither 2048 nor 8192, so the allowed counts are a listed set
  // rather than every power of two in a range.
  EXPECT_TRUE(CopyRulesOf(*FindLpcPart("LPC1768")).Allows(4096));
  EXPECT_FALSE(CopyRulesOf(*FindLpcPart("LPC1768")).Allows(8192));
  EXPECT_FALSE(CopyRulesOf(*FindLpcPart("LPC1768")).Allows(2048));
  EXPECT_EQ(CopyRulesOf(*FindLpcPart("LPC2129")).flash_alignment, 512u);
  EXPECT_TRUE(CopyRulesOf(*FindLpcPart("LPC2129")).Allows(8192));
  EXPECT_FALSE(CopyRulesOf(*FindLpcPart("LPC2129")).Allows(256));
  EXPECT_EQ(CopyRulesOf(*FindLpcPart("LPC812M101FDH16")).flash_alignment, 64u);
  EXPECT_TRUE(CopyRulesOf(*FindLpcPart("LPC812M101FDH16")).Allows(64));
}

}  // namespace
}  // namespace korvane::sim
