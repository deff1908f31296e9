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
  // The padding below `offset` holds kErasedByte. For example, ImageAt(0, 0x8000, 100) gives
  // Length 0x8064, with bytes 0..0x7FFF erased and unmarked.
  Image image;
  image.Offset = base;
  image.AddressFromFile = true;
  image.Length = offset + length;
  image.Bytes.assign(static_cast<std::size_t>(image.Length), kErasedByte);
  std::fill(image.Bytes.begin() + static_cast<std::ptrdiff_t>(offset), image.Bytes.end(), 0x11);
  image.FileBytes.assign(static_cast<std::size_t>(image.Length), false);
  // Only the 0x11 bytes are flagged in FileBytes, so the plan can tell file data from padding when
  // it checks the vector table.
  MarkFileBytes(image, offset, offset + length);
  return image;
}

// `first` with `second` as its second region, as the loader leaves data in
// two 4 MiB regions.
Image TwoRegions(Image first, Image second) {
  // The second image is carried inside the first one's MoreRegions rather than passed on its own.
  first.MoreRegions.push_back(std::move(second));
  return first;
}

// Sector numbers in the order the plan writes them, so tests can compare the whole order at once.
std::vector<std::uint32_t> SectorOrder(const DownloadPlan& plan) {
  std::vector<std::uint32_t> order;
  for (const SectorStep& sector : plan.Sectors) order.push_back(sector.Sector);
  return order;
}

// Joins every note's text, so a failed assertion shows why the plan refused.
std::string NotesText(const PlannedDownload& planned) {
  std::string text;
  for (const PlanNote& note : planned.Notes) text += note.Text;
  return text;
}

TEST(DownloadPlan, FlashImageOverTwoSectorsWritesSectorZeroLastAfterErasingItFirst) {
  DownloadOptions options;
  options.VerifyFlash = true;
  // 6000 bytes from address 0 reach past the first 4096-byte sector, so sectors 0 and 1 are both
  // written.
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
  // Sectors[1] is sector 0, which needs no erase of its own because it was erased before any
  // writing began.
  EXPECT_FALSE(plan.Sectors[1].Erase);
  // The block that ends the image is written over its whole copy block.
  const BlockStep& last = plan.Sectors[0].Blocks.back();
  // Block.Length counts only image data: 6000 − 4096 = 1904 bytes in the second sector.
  EXPECT_EQ(last.Block.Length, 6000U - 4096U);
  EXPECT_EQ(last.WriteLength, 4140U);
  // Blocks are staged at 0x10000200, the boot loader's buffer named in the RAM refusal message
  // below.
  EXPECT_EQ(last.WriteAddress, 0x10000200U);
  EXPECT_EQ(last.FlashAddress, 4096U);
  ASSERT_TRUE(last.Compare.has_value());
  // The compare of sector 0 leaves out what the boot ROM maps over flash.
  EXPECT_EQ(plan.Sectors[1].Blocks[0].Compare->FlashAddress, 512U);
  // The vector checksum makes the first eight words add up to 0.
  std::uint32_t sum = 0;
  // Each word is read in host byte order with memcpy, then added with 32-bit wraparound.
  for (std::size_t at = 0; at < 32; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, plan.Target.Bytes.data() + at, 4);
    sum += word;
  }
  EXPECT_EQ(sum, 0U);
  EXPECT_EQ(plan.Start, Launch::GoOrReset);  // entry 0, under the boot ROM's overlay
}

TEST(DownloadPlan, AnImageThatLeavesSectorZeroAloneErasesNothingFirstAndIsNotStartedAtZero) {
  // Data at 0x8000 lands in sector 8, since 0x8000 / 4096 = 8 and sectors 0 to 7 get nothing.
  const PlannedDownload planned =
      PlanDownload(PartNamed("1768"), ImageAt(0, 0x8000, 100), DownloadOptions{});
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_EQ(plan.Erase, FirstErase::None);
  // With sector 0 untouched, an interrupted run leaves only the written sectors incomplete, not
  // the part without valid code.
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
  // A RAM image is neither prepared nor copied to flash; the block is only written.
  EXPECT_FALSE(plan.Sectors[0].Prepare);
  ASSERT_FALSE(plan.Sectors[0].Blocks.empty());
  EXPECT_EQ(plan.Sectors[0].Blocks[0].WriteAddress, 0x10000200U);
  EXPECT_FALSE(plan.Sectors[0].Blocks[0].Copy);
}

TEST(DownloadPlan, TwoBankPartWipesBothBanksSetsBankAActiveAndLeavesAnAddresslessImageToAReset) {
  DownloadOptions options;
  options.WipeDevice = true;
  // WipeDevice makes the plan erase both banks up front, so the sector steps below never erase.
  const PlannedDownload planned =
      PlanDownload(PartNamed("4337"), ImageAt(0x1A000000, 0, 3000), options);
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  EXPECT_EQ(plan.Erase, FirstErase::Wipe);
  ASSERT_EQ(plan.WipeBanks.size(), 2U);
  EXPECT_EQ(plan.WipeBanks[0].Number, 0U);
  EXPECT_EQ(plan.WipeBanks[1].Number, 1U);
  // Bank B's base, which the bank checks and refusal messages below also use.
  EXPECT_EQ(plan.WipeBanks[1].Base, 0x1B000000U);
  EXPECT_EQ(plan.WipeLastSector, PartNamed("4337").SectorCount - 1);
  EXPECT_TRUE(plan.SetBootBankA);
  // ImageAt sets no StartAddress, so a reset starts the code rather than a go command.
  EXPECT_EQ(plan.Start, Launch::ResetStarts);
  for (const SectorStep& sector : plan.Sectors) EXPECT_FALSE(sector.Erase);
}

// How each image is started: the go command's address, a reset, or not at
// all; and whether the boot bank is named.
TEST(DownloadPlan, StartOfTheNewCode) {
  struct Row {
    const char* name;
    const char* part;
    std::uint64_t base;
    std::uint64_t entry;
    Launch start;
    std::uint64_t go_address;
    bool boot_bank;
  };
  // Cortex-M entries below 0x200 get GoOrReset and entries from 0x200 get Go, while an LPC2xxx
  // entry gets Go even below 0x200. An entry two bytes into a word needs ResetForEntry in flash
  // and is EntryUnreachable in RAM. For example, 0x1C3 without its Thumb bit is 0x1C2, two bytes
  // into a word. Only a two-bank part with a flash image names bank A for booting.
  const Row kRows[] = {
      // Under the boot ROM's overlay: the go command, or a reset where one
      // can be made.
      {"LPC8xx flash image: through the vector table", "812M101FDH20", 0, 0xD5, Launch::GoOrReset,
       0, false},
      {"LPC8xx flash image off a word boundary: still through 0", "812M101FDH20", 0, 0xD7,
       Launch::GoOrReset, 0, false},
      {"Cortex-M entry below 0x200", "1768", 0, 0x101, Launch::GoOrReset, 0x101, false},
      {"LPC11xx entry at 0x1FC", "1114.../301", 0, 0x1FD, Launch::GoOrReset, 0x1FD, false},
      {"Cortex-M entry at 0x200", "1768", 0, 0x201, Launch::Go, 0x201, false},
      {"LPC2xxx entry below 0x200: any word", "2148", 0, 0x100, Launch::Go, 0x100, false},
      {"LPC8xx RAM image: at its entry", "812M101FDH20", 0x10000800, 0x10000901, Launch::Go,
       0x10000901, false},
      {"flashless two-bank part: no boot bank", "4330", 0x10000200, 0x10000301, Launch::Go,
       0x10000301, false},
      {"two-bank RAM image: no boot bank", "4337", 0x10000200, 0x10000301, Launch::Go, 0x10000301,
       false},
      {"two-bank flash image: bank A", "4337", 0x1A000000, 0x1A000101, Launch::Go, 0x1A000101,
       true},
      {"one-bank LPC43xx flash image: no boot bank to choose", "4312", 0x1A000000, 0x1A000101,
       Launch::Go, 0x1A000101, false},
      {"Thumb entry halfway into a word", "1768", 0, 0x1C3, Launch::ResetForEntry, 0x1C3, false},
      {"ARM entry halfway into a word", "2148", 0, 0x1C2, Launch::ResetForEntry, 0x1C2, false},
      {"RAM entry halfway into a word", "1768", 0x10000400, 0x10000402, Launch::EntryUnreachable,
       0x10000402, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The data starts right at the base, so the row's entry falls within the 1500 bytes.
    Image image = ImageAt(row.base, 0, 1500);
    image.StartAddress = row.entry;
    const PlannedDownload planned = PlanDownload(PartNamed(row.part), image, DownloadOptions{});
    ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
    EXPECT_EQ(planned.Plan.Start, row.start);
    EXPECT_EQ(planned.Plan.StartAddress, row.go_address);
    EXPECT_EQ(planned.Plan.SetBootBankA, row.boot_bank);
  }
}

// The protection word decides before anything else; the vector table must
// come whole from the files wherever sector 0 is written.
TEST(DownloadPlan, ImagesThatWouldBrickThePartAreRefused) {
  struct Row {
    const char* name;
    const char* part;
    std::uint64_t base;
    std::uint64_t word_at;  // 0: no word set
    std::uint32_t word;
    std::uint64_t first;  // first file byte
    bool allow;
    Reason refusal;  // None: planned
    std::size_t gap = 0;  // offset of a word no file supplies (the checksum's); 0: none
  };
  // CRP3 is refused unless AllowIspLock is set, and CRP2 is written. The LPC2xxx word sits at
  // 0x1FC, so a value at 0x2FC there is ordinary data. Rows whose first file byte is 4 or 0x200
  // write sector 0 without the whole vector table and are refused. The row whose first byte is
  // 0x1000 leaves sector 0 alone and is planned. A gap is allowed only at the checksum word: 0x1C
  // on LPC1768, 0x14 on LPC2148.
  const Row kRows[] = {
      {"CRP3 at 0x2FC", "1768", 0, 0x2FC, 0x43218765, 0, false, Reason::IspLockImage},
      {"NO_ISP at 0x2FC", "1114.../302", 0, 0x2FC, 0x4E697370, 0, false, Reason::IspLockImage},
      {"CRP3 allowed", "1768", 0, 0x2FC, 0x43218765, 0, true, Reason::None},
      {"CRP2 written", "1768", 0, 0x2FC, 0x87654321, 0, false, Reason::None},
      {"CRP3 at 0x1FC on LPC2xxx", "2148", 0, 0x1FC, 0x43218765, 0, false, Reason::IspLockImage},
      {"CRP3 at 0x2FC on LPC2xxx is no word", "2148", 0, 0x2FC, 0x43218765, 0, false,
       Reason::None},
      {"CRP3 in bank A", "4337", 0x1A000000, 0x2FC, 0x43218765, 0, false, Reason::IspLockImage},
      {"CRP3 in bank B", "4337", 0x1B000000, 0x2FC, 0x43218765, 0, false, Reason::IspLockImage},
      {"vectors in part in bank B", "4337", 0x1B000000, 0, 0, 4, false, Reason::UnbootableImage},
      {"vectors in part", "1768", 0, 0, 0, 4, false, Reason::UnbootableImage},
      {"read-back file", "1768", 0, 0, 0, 0x200, false, Reason::UnbootableImage},
      {"sector 0 left alone", "1768", 0, 0, 0, 0x1000, false, Reason::None},
      {"all but the checksum word", "1768", 0, 0, 0, 0, false, Reason::None, 0x1C},
      {"all but the checksum word on LPC2xxx", "2148", 0, 0, 0, 0, false, Reason::None, 0x14},
      {"all but another word", "1768", 0, 0, 0, 0, false, Reason::UnbootableImage, 0x18},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // 0x2000 file bytes from row.first, so every word_at used here lies inside the image.
    Image image = ImageAt(row.base, row.first, 0x2000);
    if (row.word_at != 0) {
      // Overwrites file bytes, so the word still counts as coming from the files.
      std::memcpy(image.Bytes.data() + row.word_at, &row.word, 4);
    }
    if (row.gap != 0) {
      // The download fills in the checksum word, and no other.
      std::fill(image.FileBytes.begin() + static_cast<std::ptrdiff_t>(row.gap),
                image.FileBytes.begin() + static_cast<std::ptrdiff_t>(row.gap + 4), false);
    }
    DownloadOptions options;
    options.AllowIspLock = row.allow;
    const PlannedDownload planned = PlanDownload(PartNamed(row.part), image, options);
    if (row.refusal == Reason::None) {
      EXPECT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
    } else {
      EXPECT_TRUE(planned.Refusal.Is(row.refusal)) << NotesText(planned);
      // Each refusal carries a note with "Refused: " in its text.
      EXPECT_NE(NotesText(planned).find("Refused: "), std::string::npos);
    }
  }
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
  // Bank B's sector 0 comes first; bank A's sector 0 comes last, after its sector 1.
  EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {0, 1}, {0, 0}}));
  // Bank B's sector 0 is not erased first: it is erased as its turn comes.
  EXPECT_EQ(plan.Erase, FirstErase::SectorZero);
  EXPECT_TRUE(plan.Sectors[0].Erase);
  // Sectors[2] is bank A's sector 0, which was erased before writing began.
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
  // lines[1] describes the second region, hence the leading "and".
  EXPECT_EQ(lines[1], "Plan: and 3000 bytes at 0x1B000000 in bank B");
  EXPECT_TRUE(lines[3].starts_with("Plan: bank B sector 0: prepare erase | W ")) << lines[3];
}

TEST(DownloadPlan, AnImageInBankBAloneLeavesBankAAlone) {
  const PlannedDownload planned =
      PlanDownload(PartNamed("4357"), ImageAt(0x1B000000, 0x2000, 100), DownloadOptions{});
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const DownloadPlan& plan = planned.Plan;
  // Nothing is planned for bank A when only bank B has data.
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
  // An empty image with DetectOnly is neither refused nor given any sector steps.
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
  // In "past the flash", 0x7FFF0 + 64 − 1 = 0x8002F lies beyond 0x7FFFF, so the message gets a
  // second line. The one-bank row with two regions reports the region that lies outside, not the
  // first region.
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
    // A refusal leaves no sector steps, so nothing can be sent for it.
    EXPECT_TRUE(planned.Plan.Sectors.empty());
    std::string refusal_lines;
    for (const PlanNote& note : planned.Notes) {
      // Only level-1 notes form the refusal text; notes at other levels are left out of the
      // comparison.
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
  // 268435968 is 0x10000200 in decimal; the W and C fields are written as decimal numbers.
  EXPECT_EQ(lines[2], "Plan: sector 1: prepare erase | W 268435968 4140, C 4096 268435968 4096");
  // lines[3], the sector 0 step, is not checked here.
  EXPECT_EQ(lines[4],
            "Plan: start the code at 0x00000000, by a reset where the reset lines are wired");
}

}  // namespace
}  // namespace korvane
