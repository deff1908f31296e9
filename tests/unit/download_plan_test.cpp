// The download plan, made without a port: where the image goes, what is
// erased first, the sectors and blocks in their order, and every refusal
// that must come before anything is erased.
#include "nxp/plan/download_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/file_bytes.h"
#include "nxp/plan/lpc_part_table.h"
#include "tests/unit/part_named.h"

namespace korvane {
namespace {

using testing::PartNamed;

// `length` bytes of 0x11 at `offset` of an image based at `base`, marked as
// file bytes; bytes below `offset` are padding.
Image ImageAt(std::uint64_t base, std::uint64_t offset, std::uint64_t length) {
  Image image;
  image.Offset = base;
  image.AddressFromFile = true;
  image.Length = offset + length;
  image.Bytes.assign(static_cast<std::size_t>(image.Length), kErasedByte);
  std::fill(image.Bytes.begin() + static_cast<std::ptrdiff_t>(offset), image.Bytes.end(), 0x11);
  image.FileBytes.assign(static_cast<std::size_t>(image.Length), false);
  MarkFileBytes(image, offset, offset + length);
  return image;
}

// `first` with `second` as its second region, as the loader leaves data in
// two 4 MiB regions.
Image TwoRegions(Image first, Image second) {
  first.MoreRegions.push_back(std::move(second));
  return first;
}

std::vector<std::uint32_t> SectorOrder(const DownloadPlan& plan) {
  std::vector<std::uint32_t> order;
  for (const SectorStep& sector : plan.Sectors) order.push_back(sector.Sector);
  return order;
}

std::string NotesText(const PlannedDownload& planned) {
  std::string text;
  for (const PlanNote& note : planned.Notes) text += note.Text;
  return text;
}

TEST(DownloadPlan, FlashImageOverTwoSectorsWritesSectorZeroLastAfterErasingItFirst) {
  DownloadOptions options;
  options.VerifyFlash = true;
  const PlannedDownload planned = PlanDownload(PartNamed("1768"), ImageAt(0, 0, 6000), options);
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_FALSE(plan.RamResident);
  EXPECT_TRUE(plan.WritesSectorZero);
  EXPECT_EQ(plan.Erase, FirstErase::SectorZero);
  EXPECT_EQ(plan.Interrupted, InterruptedLeaves::NoValidCode);
  EXPECT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{1, 0}));
  // Sector 1 is erased as its turn comes; sector 0 was erased first.
  EXPECT_TRUE(plan.Sectors[0].Erase);
  EXPECT_FALSE(plan.Sectors[1].Erase);
  // The block that ends the image is written over its whole copy block.
  const BlockStep& last = plan.Sectors[0].Blocks.back();
  EXPECT_EQ(last.Block.Length, 6000U - 4096U);
  EXPECT_EQ(last.WriteLength, 4140U);
  EXPECT_EQ(last.WriteAddress, 0x10000200U);
  EXPECT_EQ(last.FlashAddress, 4096U);
  ASSERT_TRUE(last.Compare.has_value());
  // The compare of sector 0 leaves out what the boot ROM maps over flash.
  EXPECT_EQ(plan.Sectors[1].Blocks[0].Compare->FlashAddress, 512U);
  // The vector checksum makes the first eight words add up to 0.
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < 32; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, plan.Target.Bytes.data() + at, 4);
    sum += word;
  }
  EXPECT_EQ(sum, 0U);
  EXPECT_EQ(plan.Start, Launch::Go);
}

TEST(DownloadPlan, AnImageThatLeavesSectorZeroAloneErasesNothingFirstAndIsNotStartedAtZero) {
  const PlannedDownload planned =
      PlanDownload(PartNamed("1768"), ImageAt(0, 0x8000, 100), DownloadOptions{});
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_EQ(plan.Erase, FirstErase::None);
  EXPECT_EQ(plan.Interrupted, InterruptedLeaves::IncompleteSectors);
  EXPECT_EQ(SectorOrder(plan), (std::vector<std::uint32_t>{8}));
  EXPECT_EQ(plan.Start, Launch::LeftForReset);
  // No checksum over a vector table the image does not write.
  EXPECT_EQ(plan.Target.Bytes[0x1C], kErasedByte);
  EXPECT_TRUE(planned.Notes.empty());
}

TEST(DownloadPlan, RamImageIsWrittenToItsOwnAddressesAndNeverCopied) {
  const PlannedDownload planned =
      PlanDownload(PartNamed("1768"), ImageAt(0x10000000, 0x200, 1000), DownloadOptions{});
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_TRUE(plan.RamResident);
  EXPECT_EQ(plan.RamSkip, 0x200U);
  EXPECT_EQ(plan.Erase, FirstErase::None);
  ASSERT_EQ(plan.Sectors.size(), 1U);
  EXPECT_FALSE(plan.Sectors[0].Prepare);
  ASSERT_FALSE(plan.Sectors[0].Blocks.empty());
  EXPECT_EQ(plan.Sectors[0].Blocks[0].WriteAddress, 0x10000200U);
  EXPECT_FALSE(plan.Sectors[0].Blocks[0].Copy);
}

TEST(DownloadPlan, TwoBankPartWipesBothBanksSetsBankAActiveAndLeavesAnAddresslessImageToAReset) {
  DownloadOptions options;
  options.WipeDevice = true;
  const PlannedDownload planned =
      PlanDownload(PartNamed("4337"), ImageAt(0x1A000000, 0, 3000), options);
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_EQ(plan.Erase, FirstErase::Wipe);
  ASSERT_EQ(plan.WipeBanks.size(), 2U);
  EXPECT_EQ(plan.WipeBanks[0].Number, 0U);
  EXPECT_EQ(plan.WipeBanks[1].Number, 1U);
  EXPECT_EQ(plan.WipeBanks[1].Base, 0x1B000000U);
  EXPECT_EQ(plan.WipeLastSector, PartNamed("4337").SectorCount - 1);
  EXPECT_TRUE(plan.SetBootBankA);
  EXPECT_EQ(plan.Start, Launch::ResetStarts);
  for (const SectorStep& sector : plan.Sectors) EXPECT_FALSE(sector.Erase);
}

TEST(DownloadPlan, BothBanksAreWrittenBankBFirstEachWithItsOwnChecksum) {
  DownloadOptions options;
  options.VerifyFlash = true;
  const PlannedDownload planned =
      PlanDownload(PartNamed("4337"),
                   TwoRegions(ImageAt(0x1B000000, 0, 3000), ImageAt(0x1A000000, 0, 9000)), options);
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_EQ(plan.Target.Offset, 0x1A000000U);
  EXPECT_EQ(plan.BankB.Offset, 0x1B000000U);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
  for (const SectorStep& sector : plan.Sectors)
    order.emplace_back(sector.Bank.Number, sector.Sector);
  EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {0, 1}, {0, 0}}));
  // Bank B's sector 0 is not erased first: it is erased as its turn comes.
  EXPECT_EQ(plan.Erase, FirstErase::SectorZero);
  EXPECT_TRUE(plan.Sectors[0].Erase);
  EXPECT_FALSE(plan.Sectors[2].Erase);
  EXPECT_EQ(plan.Sectors[0].Blocks[0].FlashAddress, 0x1B000000U);
  ASSERT_TRUE(plan.Sectors[0].Blocks[0].Compare.has_value());
  EXPECT_EQ(plan.Sectors[0].Blocks[0].Compare->FlashAddress, 0x1B000000U);
  // Each bank's vector table adds up to 0.
  for (const Image* bank : {&plan.Target, &plan.BankB}) {
    std::uint32_t sum = 0;
    for (std::size_t word = 0; word < 8; ++word) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{bank->Bytes[word * 4 + i]} << (8 * i);
      sum += value;
    }
    EXPECT_EQ(sum, 0U);
  }
  EXPECT_TRUE(plan.SetBootBankA);
  const std::vector<std::string> lines = DescribePlan(plan);
  EXPECT_EQ(lines[1], "Plan: and 3000 bytes at 0x1B000000 in bank B");
  EXPECT_TRUE(lines[3].starts_with("Plan: bank B sector 0: prepare erase | W ")) << lines[3];
}

TEST(DownloadPlan, AnImageInBankBAloneLeavesBankAAlone) {
  const PlannedDownload planned =
      PlanDownload(PartNamed("4357"), ImageAt(0x1B000000, 0x2000, 100), DownloadOptions{});
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_EQ(plan.Target.Length, 0U);
  EXPECT_EQ(plan.Erase, FirstErase::None);
  EXPECT_EQ(plan.Interrupted, InterruptedLeaves::IncompleteSectors);
  ASSERT_EQ(plan.Sectors.size(), 1U);
  EXPECT_EQ(plan.Sectors[0].Bank.Number, 1U);
  EXPECT_EQ(plan.Sectors[0].Blocks[0].FlashAddress, 0x1B002000U);
  EXPECT_EQ(plan.Start, Launch::LeftForReset);
}

TEST(DownloadPlan, DetectOnlyAndDoNotStartPlanNothingMore) {
  DownloadOptions detect;
  detect.DetectOnly = true;
  const PlannedDownload identified = PlanDownload(PartNamed("1768"), Image{}, detect);
  EXPECT_FALSE(identified.Refusal.Failed());
  EXPECT_TRUE(identified.Plan.Sectors.empty());

  DownloadOptions no_start;
  no_start.NoStart = true;
  const PlannedDownload kept = PlanDownload(PartNamed("1768"), ImageAt(0, 0, 100), no_start);
  EXPECT_EQ(kept.Plan.Start, Launch::NotStarted);
}

// Every refusal comes from the plan, before anything is sent, with the
// message the run prints and the reason that gives its exit status.
TEST(DownloadPlan, RefusalsBeforeAnythingIsErased) {
  struct Row {
    const char* name;
    const char* product;
    Image image;
    Reason reason;
    const char* message;
  };
  const Row rows[] = {
      {"linked elsewhere", "1768", ImageAt(0x08000000, 0, 64), Reason::ImageOutsideFlash,
       "Image at 0x08000000..0x0800003F lies outside the part's flash at 0x00000000..0x0007FFFF "
       "(linked for another chip or another address?).\n"},
      {"past the flash", "1768", ImageAt(0, 0x7FFF0, 64), Reason::OutOfSectors,
       "Image at 0x0007FFF0..0x0008002F runs past the part's flash at 0x00000000..0x0007FFFF.\n"
       "Program too large; running out of Flash sectors.\n"},
      {"RAM data below the buffer", "1768", ImageAt(0x10000000, 0x100, 64),
       Reason::RamImageOutOfRange,
       "RAM image has data at 0x10000100, below the boot loader's buffer at 0x10000200.\n"},
      {"flashless part", "4330", ImageAt(0x1A000000, 0, 64), Reason::ImageOutsideFlash,
       "Image at 0x1A000000..0x1A00003F, but the part has no flash to program.\n"},
      {"second region on a one-bank part", "1768",
       TwoRegions(ImageAt(0, 0, 64), ImageAt(0x1A000000, 0, 64)), Reason::ImageOutsideFlash,
       "Image at 0x1A000000..0x1A00003F lies outside the part's flash at 0x00000000..0x0007FFFF "
       "(linked for another chip or another address?).\n"},
      {"linked at 0 for a two-bank part", "4337", ImageAt(0, 0, 64), Reason::ImageOutsideFlash,
       "Image at 0x00000000..0x0000003F lies outside the part's flash at 0x1A000000..0x1A07FFFF "
       "and 0x1B000000..0x1B07FFFF (linked for another chip or another address?).\n"},
      {"bank B and RAM", "4337", TwoRegions(ImageAt(0x1B000000, 0, 64), ImageAt(0x1C000000, 0, 64)),
       Reason::ImageOutsideFlash,
       "Image at 0x1C000000..0x1C00003F lies outside the part's flash at 0x1A000000..0x1A07FFFF "
       "and 0x1B000000..0x1B07FFFF (linked for another chip or another address?).\n"},
      {"past bank B", "4337", ImageAt(0x1B000000, 0x7FFF0, 64), Reason::OutOfSectors,
       "Image at 0x1B07FFF0..0x1B08002F runs past the part's flash at 0x1B000000..0x1B07FFFF.\n"
       "Program too large; running out of Flash sectors.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PlannedDownload planned = PlanDownload(PartNamed(row.product), row.image, DownloadOptions{});
    EXPECT_TRUE(planned.Refusal.Is(row.reason));
    EXPECT_TRUE(planned.Plan.Sectors.empty());
    std::string refusal_lines;
    for (const PlanNote& note : planned.Notes) {
      if (note.Level == 1) refusal_lines += note.Text;
    }
    EXPECT_EQ(refusal_lines, row.message);
  }
}

TEST(DownloadPlan, DescribedStepByStep) {
  const PlannedDownload planned = PlanDownload(PartNamed("1768"), ImageAt(0, 0, 6000), DownloadOptions{});
  const std::vector<std::string> lines = DescribePlan(planned.Plan);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0], "Plan: LPC1768, flash image of 6000 bytes at 0x00000000");
  EXPECT_EQ(lines[1], "Plan: erase first: sector 0");
  EXPECT_EQ(lines[2], "Plan: sector 1: prepare erase | W 268435968 4140, C 4096 268435968 4096");
  EXPECT_EQ(lines[4], "Plan: start the code at 0x00000000");
}

}  // namespace
}  // namespace korvane
