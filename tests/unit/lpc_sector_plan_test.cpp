/*
 * Tests how the sector planner turns an image into a transfer plan. The plan starts at sector 1
 * once the image outgrows sector 0, climbs through the sectors and ends with sector 0. It splits
 * each sector into blocks whose write and copy sizes depend on the chip family, leaves erased
 * sectors without blocks, and stops at the last usable sector. Every test builds its input the
 * same way: a part row from Part, bytes from Programmed, then Plan, which derives the start from
 * the image length before planning.
 */
#include "nxp/plan/sector_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"

namespace korvane {
namespace {

// Looks up a row by its first ID word and passes the search result, found or not, through
// LpcPartOrUnknown.
const LpcPartEntry& Part(std::uint64_t id) { return LpcPartOrUnknown(SearchLpcPartById(id)); }

constexpr std::uint64_t kLpc1768 = 0x26013F37;
constexpr std::uint64_t kLpc824 = 0x00008241;
constexpr std::uint64_t kLpc810 = 0x00008100;
constexpr std::uint64_t kLpc1227 = 0x3670002B;
constexpr std::uint64_t kLpc2148 = 0x0402FF25;

// An image of programmed bytes (not 0xFF) of the given length.
std::vector<std::uint8_t> Programmed(std::size_t length) {
  std::vector<std::uint8_t> image(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Masking with 0x7F clears the top bit, so no byte can be 0xFF and no sector is ever skipped
    // as erased.
    image[i] = static_cast<std::uint8_t>(i * 7 + 1) & 0x7F;
  }
  return image;
}

TransferPlan Plan(const std::vector<std::uint8_t>& image, const LpcPartEntry& part) {
  // The start is derived from the whole image length and the part's sector sizes, so every test
  // plans exactly as the start rule dictates.
  return PlanSectorTransfer(image, part, StartOfTransfer(image.size(), part.SectorSizes));
}

std::vector<std::uint32_t> SectorOrder(const TransferPlan& plan) {
  std::vector<std::uint32_t> order;
  for (const SectorPlan& sector : plan.Sectors) {
    order.push_back(sector.Sector);
  }
  return order;
}

TEST(LpcSectorPlan, StartsAtSector1OnlyWhenTheImageOutgrowsSector0) {
  const auto sizes = Part(kLpc1768).SectorSizes;
  struct Row {
    std::uint64_t length;
    std::uint32_t sector;
    std::uint64_t offset;
  };
  // On the LPC1768, where sector 0 is 4096 bytes, an image of 4096 bytes still fits sector 0. At
  // 4097 bytes the start moves to sector 1, at offset 4096.
  for (const Row& row : {Row{4, 0, 0}, Row{4096, 0, 0}, Row{4097, 1, 4096}, Row{524288, 1, 4096}}) {
    SCOPED_TRACE(row.length);
    const TransferStart start = StartOfTransfer(row.length, sizes);
    EXPECT_EQ(start.Sector, row.sector);
    EXPECT_EQ(start.Offset, row.offset);
  }
}

TEST(LpcSectorPlan, BlockSizeRules) {
  // For LPC17xx and LPC2xxx the write length is the block rounded up to a multiple of 180: 181
  // gives 360 (2 × 180), 1904 gives 1980 (11 × 180) and 4096 gives 4140 (23 × 180). LPC8xx writes
  // the block as it is.
  for (const auto& [block, uu, raw] : {std::tuple{4U, 180U, 4U}, std::tuple{180U, 180U, 180U},
                                       std::tuple{181U, 360U, 181U}, std::tuple{1904U, 1980U, 1904U},
                                       std::tuple{4096U, 4140U, 4096U}, std::tuple{8192U, 8280U, 8192U}}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(WriteLength(block, ChipVariant::Lpc17xx), uu);
    EXPECT_EQ(WriteLength(block, ChipVariant::Lpc2xxx), uu);
    EXPECT_EQ(WriteLength(block, ChipVariant::Lpc8xx), raw);
  }
  // CopyBlockSize maps counts below 1024 to 1024, counts from 1024 to 4095 to 4096, and counts of
  // 4096 and above to 8192.
  for (const auto& [count, copy_block] :
       {std::pair{1U, 1024U}, std::pair{1023U, 1024U}, std::pair{1024U, 4096U},
        std::pair{4095U, 4096U}, std::pair{4096U, 8192U}, std::pair{65536U, 8192U}}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(CopyBlockSize(count), copy_block);
  }
  // A write below 512 bytes is copied as 512, unless the part copies less.
  EXPECT_EQ(CopySize(4096, 180, 1024), 512U);
  // In every row the copy size never exceeds the first argument. Here that argument is 256, so the
  // 512 minimum gives way to 256.
  EXPECT_EQ(CopySize(256, 180, 1024), 256U);
  EXPECT_EQ(CopySize(4096, 512, 1024), 1024U);
  EXPECT_EQ(CopySize(4096, 4140, 8192), 4096U);
  EXPECT_EQ(CopySize(8192, 8280, 8192), 8192U);
}

TEST(LpcSectorPlan, ImageOf6000BytesOnLpc17xxWritesSector1ThenSector0) {
  // 6000 bytes outgrow the 4096-byte sector 0. Sector 1 therefore comes first and holds the
  // remaining 1904 bytes, written as 1980 and copied as 4096; the full sector 0 follows it.
  const TransferPlan plan = Plan(Programmed(6000), Part(kLpc1768));
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_FALSE(plan.RunsOutOfSectors);
  EXPECT_EQ(plan.Sectors[0].Offset, 4096U);
  EXPECT_EQ(plan.Sectors[0].ByteCount, 1904U);
  EXPECT_EQ(plan.Sectors[0].Blocks, (std::vector<BlockPlan>{{4096, 1904, 1980, 4096}}));
  EXPECT_EQ(plan.Sectors[1].Blocks, (std::vector<BlockPlan>{{0, 4096, 4140, 4096}}));
}

TEST(LpcSectorPlan, ImageThatFitsSector0TouchesNoOtherSector) {
  // A 200-byte image is written as two 180-byte units (360) and copied with the 512-byte minimum.
  const TransferPlan plan = Plan(Programmed(200), Part(kLpc1768));
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(plan.Sectors[0].Blocks, (std::vector<BlockPlan>{{0, 200, 360, 512}}));
}

TEST(LpcSectorPlan, ImageEndingOnASectorBoundaryGoesBackToSector0) {
  // 12288 bytes end exactly at the end of sector 2. No sector 3 is planned, and sector 0 still
  // comes last.
  const TransferPlan plan = Plan(Programmed(3 * 4096), Part(kLpc1768));
  EXPECT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_FALSE(plan.RunsOutOfSectors);
}

TEST(LpcSectorPlan, Lpc824ImageOf20KiBUsesSectors0To19) {
  // The LPC824 has 1024-byte sectors, so 20 KiB fill sectors 0 to 19. Each sector is a single raw
  // block at offset sector × 1024.
  const TransferPlan plan = Plan(Programmed(20 * 1024), Part(kLpc824));
  std::vector<std::uint32_t> expected;
  for (std::uint32_t sector = 1; sector < 20; ++sector) {
    expected.push_back(sector);
  }
  expected.push_back(0);
  ASSERT_EQ(SectorOrder(plan), expected);
  for (const SectorPlan& sector : plan.Sectors) {
    SCOPED_TRACE(sector.Sector);
    EXPECT_EQ(sector.Offset, sector.Sector * 1024U);
    // Raw transfer: the write is the block itself.
    EXPECT_EQ(sector.Blocks,
              (std::vector<BlockPlan>{{sector.Sector * 1024U, 1024, 1024, 1024}}));
  }
}

// 1 KiB of RAM above the CRP1 floor leaves room for 128-byte blocks only.
TEST(LpcSectorPlan, Lpc810CopiesEighthSectorBlocksWithTheVectorTableLast) {
  // The sector still comes as one plan entry. Within it, blocks run from offset 128 to 896 in
  // steps of 128, and the block at offset 0 is appended last.
  const TransferPlan plan = Plan(Programmed(1024), Part(kLpc810));
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{0}));
  std::vector<BlockPlan> expected;
  for (std::uint32_t offset = 128; offset < 1024; offset += 128) {
    expected.push_back({offset, 128, 128, 128});
  }
  expected.push_back({0, 128, 128, 128});
  EXPECT_EQ(plan.Sectors[0].Blocks, expected);
}

TEST(LpcSectorPlan, OnlySector0PutsItsFirstBlockLast) {
  // LPC1114/102: 4 KiB sectors in 1 KiB copies.
  const TransferPlan plan = Plan(Programmed(8 * 1024 - 100), Part(0x1A40902B));
  // 8092 bytes fill sector 0 and leave 3996 bytes in sector 1. Sector 1's last block is 8092 −
  // 7168 = 924 bytes, still copied as 1024. Sector 1 keeps its blocks in address order; only
  // sector 0 moves its offset-0 block to the end.
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(plan.Sectors[0].Blocks,
            (std::vector<BlockPlan>{{4096, 1024, 1080, 1024},
                                    {5120, 1024, 1080, 1024},
                                    {6144, 1024, 1080, 1024},
                                    {7168, 924, 1080, 1024}}));
  EXPECT_EQ(plan.Sectors[1].Blocks,
            (std::vector<BlockPlan>{{1024, 1024, 1080, 1024},
                                    {2048, 1024, 1080, 1024},
                                    {3072, 1024, 1080, 1024},
                                    {0, 1024, 1080, 1024}}));
}

TEST(LpcSectorPlan, FullyCovered32KiBSectorTakesEightBlocks) {
  // Sector 16 of the LPC1768 is its first 32 KiB sector, at 64 KiB.
  const TransferPlan plan = Plan(Programmed(96 * 1024 + 4), Part(kLpc1768));
  // 98308 bytes cover sectors 0 to 15 (16 × 4 KiB = 64 KiB) and the whole 32 KiB sector 16. The
  // last 4 bytes land in sector 17. Because the plan begins at sector 1, Sectors[15] holds sector
  // 16.
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                          13, 14, 15, 16, 17, 0}));
  const SectorPlan& big = plan.Sectors[15];
  ASSERT_EQ(big.Sector, 16U);
  ASSERT_EQ(big.Blocks.size(), 8U);
  for (std::size_t i = 0; i < 8; ++i) {
    // A 32 KiB sector is copied in 4096-byte blocks, so the i-th block sits at 64 KiB + i × 4096.
    EXPECT_EQ(big.Blocks[i], (BlockPlan{64 * 1024 + i * 4096, 4096, 4140, 4096}));
  }
  // The last four bytes sit alone in sector 17.
  EXPECT_EQ(plan.Sectors[16].Blocks, (std::vector<BlockPlan>{{96 * 1024, 4, 180, 512}}));
}

TEST(LpcSectorPlan, Lpc2xxxUsesItsOwnSectorTableAndCopySize) {
  // LPC2148: eight 4 KiB sectors, then 32 KiB sectors, 4096-byte copies.
  const TransferPlan plan = Plan(Programmed(40 * 1024), Part(kLpc2148));
  // 40 KiB fill the eight 4 KiB sectors (32 KiB) and 8 KiB of sector 8. Sectors[7] is sector 8,
  // and it takes two 4096-byte blocks, the second at 36 KiB.
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(plan.Sectors[7].Blocks.size(), 2U);
  EXPECT_EQ(plan.Sectors[7].Blocks[1], (BlockPlan{36 * 1024, 4096, 4140, 4096}));
}

TEST(LpcSectorPlan, SectorOfErasedBytesGetsNoBlock) {
  std::vector<std::uint8_t> image = Programmed(3 * 4096);
  // Bytes 4096 to 8191 are sector 1 on this part; after the fill it holds only the erased value.
  std::fill(image.begin() + 4096, image.begin() + 8192, kErasedByte);
  const TransferPlan plan = Plan(image, Part(kLpc1768));
  // The erased sector stays in the order, marked AllErased with no blocks, so its place in the
  // sequence is kept.
  ASSERT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_TRUE(plan.Sectors[0].AllErased);
  EXPECT_TRUE(plan.Sectors[0].Blocks.empty());
  EXPECT_FALSE(plan.Sectors[1].AllErased);

  // One byte other than 0xFF and the sector is written whole.
  image[8191] = 0x00;
  const TransferPlan written = Plan(image, Part(kLpc1768));
  EXPECT_FALSE(written.Sectors[0].AllErased);
  EXPECT_EQ(written.Sectors[0].Blocks.size(), 1U);
}

TEST(LpcSectorPlan, ImageBeyondTheLastSectorRunsOut) {
  struct Row {
    const char* name;
    std::uint64_t id;
    std::uint32_t sector_count;  // 0: the part's own
    std::size_t length;
    std::uint32_t last_planned;  // sector planned before running out
    bool runs_out;
  };
  const Row kRows[] = {
      {"LPC1768 full flash", kLpc1768, 0, 512 * 1024, 0, false},
      {"LPC1768 one word more", kLpc1768, 0, 512 * 1024 + 4, 29, true},
      {"LPC1227 full flash", kLpc1227, 0, 128 * 1024, 0, false},
      {"LPC1227 one word more", kLpc1227, 0, 128 * 1024 + 4, 31, true},
      // SectorCount 32, but the table describes 30 sectors: nothing beyond it.
      {"sector count beyond the table", kLpc1768, 32, 512 * 1024 + 4, 29, true},
      {"LPC1110 single sector", 0x0A07102B, 0, 4096 + 4, 0, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    LpcPartEntry part = Part(row.id);
    // A sector count of 0 in the row means keep the part's own count. Any other value overrides
    // it, to test a count that exceeds the sector table.
    if (row.sector_count != 0) {
      part.SectorCount = row.sector_count;
    }
    const TransferPlan plan = Plan(Programmed(row.length), part);
    EXPECT_EQ(plan.RunsOutOfSectors, row.runs_out);
    if (!plan.Sectors.empty()) {
      EXPECT_EQ(plan.Sectors.back().Sector, row.last_planned);
    }
    for (const SectorPlan& sector : plan.Sectors) {
      // Whether or not the plan runs out, every planned sector number must stay below
      // UsableSectorCount.
      EXPECT_LT(sector.Sector, UsableSectorCount(part));
    }
  }
}

TEST(LpcSectorPlan, BlocksCoverTheImageExactlyOnce) {
  for (const std::size_t length : {4UL, 4096UL, 4100UL, 70000UL, 300000UL}) {
    SCOPED_TRACE(length);
    const TransferPlan plan = Plan(Programmed(length), Part(kLpc1768));
    // Counts how often each image byte is covered by some block. The check at the end requires the
    // number of bytes covered exactly once to equal the length, so no byte is missed or sent
    // twice.
    std::vector<int> covered(length, 0);
    for (const SectorPlan& sector : plan.Sectors) {
      for (const BlockPlan& block : sector.Blocks) {
        for (std::uint64_t i = 0; i < block.Length; ++i) {
          ++covered[block.ImageOffset + i];
        }
        EXPECT_GE(block.WriteLength, block.Length);
        // Every block on the LPC1768 is written in whole 180-byte units, even the short one, such
        // as 4 bytes written as 180.
        EXPECT_EQ(block.WriteLength % 180, 0U);
      }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(length));
    EXPECT_EQ(plan.Sectors.back().Sector, 0U);
  }
}

}  // namespace
}  // namespace korvane
