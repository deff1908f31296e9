// The plans of the flash operations, made without a port: ranges, banks and
// sector order, and the refusals that must come before anything is sent.
#include "nxp/plan/flash_operation_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/file_bytes.h"
#include "tests/unit/part_named.h"

namespace korvane {
namespace {

using testing::PartNamed;

// Joins the texts of all notes in their order. It works for any planned result that has a Notes
// range of PlanNote.
template <typename Planned>
std::string NotesText(const Planned& planned) {
  std::string text;
  for (const PlanNote& note : planned.Notes) text += note.Text;
  return text;
}

// With no range given, the whole of bank A is read. For LPC1768 that is 512 KiB from address 0.
TEST(ReadBackPlan, WholeBankAOrAGivenRangeInsideAnyBank) {
  const auto whole = PlanReadBack(PartNamed("1768"), ReadRange{});
  ASSERT_FALSE(whole.Refusal.Failed());
  EXPECT_EQ(whole.Plan.Address, 0U);
  EXPECT_EQ(whole.Plan.Length, 512U * 1024);
  EXPECT_EQ(whole.Plan.UnreadBytes, 512U);  // the boot ROM lies over the first 512 bytes

  const auto bank_b = PlanReadBack(PartNamed("4337"), ReadRange{true, 0x1B000000, 4096});
  ASSERT_FALSE(bank_b.Refusal.Failed());
  EXPECT_EQ(bank_b.Plan.UnreadBytes, 0U);

  // The range 0x1A07F000 plus 0x2000 ends at 0x1A080FFF, past bank A's end at 0x1A07FFFF. It is
  // refused although it starts inside the flash.
  const auto outside = PlanReadBack(PartNamed("4337"), ReadRange{true, 0x1A07F000, 0x2000});
  EXPECT_TRUE(outside.Refusal.Is(Reason::OutsidePartFlash));
  EXPECT_EQ(NotesText(outside),
            "Read-back range 0x1A07F000..0x1A080FFF lies outside the flash of LPC4337 "
            "(0x1A000000..0x1A07FFFF and 0x1B000000..0x1B07FFFF); nothing was read.\n");

  // A part without flash has no bank A, so even the default whole-bank read is refused.
  EXPECT_TRUE(PlanReadBack(PartNamed("4330"), ReadRange{}).Refusal.Is(Reason::OutsidePartFlash));
}

// Of the 1024 bytes at address 0, the first 512 lie under the boot ROM, so only 512 to 1024 are
// read and compared.
TEST(VerifyPlan, ComparesTheFileBytesAndTheChecksumButNotWhatTheBootRomHides) {
  Image image;
  image.AddressFromFile = true;
  image.Length = 1024;
  image.Bytes.assign(1024, 0x22);
  image.FileBytes.assign(1024, true);
  const auto planned = PlanVerify(PartNamed("1768"), image);
  ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
  const VerifyPlan& plan = planned.Plan;
  EXPECT_EQ(plan.ReadBegin, 512U);
  EXPECT_EQ(plan.ReadEnd, 1024U);
  EXPECT_TRUE(plan.ChecksumWritten);
  EXPECT_NE(NotesText(planned).find("Not compared: 0x00000000..0x000001FF (512 bytes of the image)"),
            std::string::npos);

  Image hidden_only = image;
  hidden_only.Length = 256;
  hidden_only.FileBytes.assign(256, true);
  // All 256 bytes lie under the boot ROM, which leaves nothing to compare, and the plan is
  // refused.
  const auto nothing = PlanVerify(PartNamed("1768"), hidden_only);
  EXPECT_TRUE(nothing.Refusal.Is(Reason::OutsidePartFlash));
}

// The erase check visits sector 1 first and sector 0 last. Only sector 0 is read from offset 64
// rather than from its start.
TEST(SectorsPlan, EraseChecksSectorZeroLastAndLpc2xxxReadsItPastTheBootRomVectors) {
  const auto erase = PlanEraseOnly(PartNamed("2148"));
  ASSERT_FALSE(erase.Refusal.Failed());
  const SectorsPlan& plan = erase.Plan;
  ASSERT_EQ(plan.Checks.size(), plan.SectorsPerBank);
  EXPECT_EQ(plan.Checks.front().Sector, 1U);
  EXPECT_EQ(plan.Checks.back().Sector, 0U);
  EXPECT_EQ(plan.Checks.back().ReadFrom, 64U);
  EXPECT_EQ(plan.Checks.front().ReadFrom, 0U);

  // For a two-bank part the checks cover every sector of both banks, starting with sector 0 and
  // ending in bank 1.
  const auto blank = PlanBlankCheck(PartNamed("4337"));
  ASSERT_FALSE(blank.Refusal.Failed());
  ASSERT_EQ(blank.Plan.Banks.size(), 2U);
  EXPECT_EQ(blank.Plan.Checks.size(), 2U * blank.Plan.SectorsPerBank);
  EXPECT_EQ(blank.Plan.Checks.front().Sector, 0U);
  EXPECT_EQ(blank.Plan.Checks.back().Bank, 1U);

  EXPECT_EQ(NotesText(PlanEraseOnly(PartNamed("4330"))), "LPC4330 has no flash to erase.\n");
  EXPECT_EQ(NotesText(PlanBlankCheck(PartNamed("4330"))), "LPC4330 has no flash to check.\n");
}

}  // namespace
}  // namespace korvane
