/*
 * Checks the ISP command strings: prepare and erase with a trailing bank "0" on LPC18xx and
 * LPC43xx, addresses and counts written in decimal, and go commands whose mode letter follows the
 * entry's low bit. Each command ends in CR LF, while the expected go answer is the echo with a
 * bare LF followed by the result code 0.
 */
#include "nxp/isp/isp_commands.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(LpcIspCommands, PrepareAndEraseNameBankAOnTheTwoBankFamilies) {
  EXPECT_EQ(PrepareCommand(ChipVariant::Lpc17xx, 0, 29), "P 0 29\r\n");
  EXPECT_EQ(EraseCommand(ChipVariant::Lpc17xx, 3, 3), "E 3 3\r\n");
  EXPECT_EQ(PrepareCommand(ChipVariant::Lpc2xxx, 1, 1), "P 1 1\r\n");
  EXPECT_EQ(PrepareCommand(ChipVariant::Lpc43xx, 0, 14), "P 0 14 0\r\n");
  EXPECT_EQ(EraseCommand(ChipVariant::Lpc18xx, 0, 0), "E 0 0 0\r\n");
}

// 0x10000200 is 268435968 in decimal, and 0x1A000000 is 436207616.
TEST(LpcIspCommands, WriteCopyCompareInDecimal) {
  EXPECT_EQ(WriteCommand(0x10000200, 4140), "W 268435968 4140\r\n");
  EXPECT_EQ(CopyCommand(0x1A000000, 0x10000200, 8192), "C 436207616 268435968 8192\r\n");
  EXPECT_EQ(CompareCommand(512, 0x10000400, 3584), "M 512 268436480 3584\r\n");
}

TEST(LpcIspCommands, GoCommandByFamily) {
  struct Row {
    ChipVariant variant;
    std::uint64_t start;
    const char* command;
    const char* answer;
  };
  // The address in the go command has its low bit cleared: 0x1C1 becomes 448, and 0x1A000115
  // becomes 436207892 (0x1A000114). The Thumb bit only picks "T" on LPC2xxx; the other families
  // always use "T" in these rows.
  const Row kRows[] = {
      {ChipVariant::Lpc2xxx, 0x1C0, "G 448 A\r\n", "G 448 A\n0"},
      {ChipVariant::Lpc2xxx, 0x1C1, "G 448 T\r\n", "G 448 T\n0"},  // Thumb entry
      {ChipVariant::Lpc17xx, 0x1C1, "G 448 T\r\n", "G 448 T\n0"},
      {ChipVariant::Lpc43xx, 0x1A000115, "G 436207892 T\r\n", "G 436207892 T\n0"},
      {ChipVariant::Lpc11xx, 0, "G 0 T\r\n", "G 0 T\n0"},
      // The plan gives LPC8xx flash images 0 and RAM images their entry.
      {ChipVariant::Lpc8xx, 0, "G 0 T\r\n", "G 0 T\n0"},
      {ChipVariant::Lpc8xx, 0x10000901, "G 268437760 T\r\n", "G 268437760 T\n0"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(GoCommand(row.variant, row.start), row.command);
    EXPECT_EQ(GoAnswer(row.variant, row.start), row.answer);
  }
}

}  // namespace
}  // namespace korvane
