// The built korvane writes into every row of its LPC part table, against
// korvane-sim posing as that part: an image that fills sector 0 and runs
// into sector 1 (half the flash on a one-sector part, a RAM image on a part
// without flash), verified; and the whole flash once per family and sector
// table. A failing row shows as its own test, named by row and product.
//
// Rows that share their identification with a later row are never reported
// by the part search (the later row wins), so no part can reach them: the
// test writes into the rows a part can reach. The simulator refuses the go
// command under the boot ROM's overlay, the strictest reading of the
// manuals; korvane leaves such code for a reset and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "nxp/plan/lpc_part_table.h"
#include "nxp/plan/lpc_ram_layout.h"

namespace korvane::e2e {
namespace {

// The code bytes of the images this file downloads.
constexpr CodeBytes kCodeBytes{5, 9};

struct RowCase {
  std::size_t row;
  bool whole_flash;
};

const LpcPartEntry& PartOf(const RowCase& test) { return LpcPartTable[test.row]; }

std::string CaseName(const RowCase& test) {
  std::string name = "Row" + std::to_string(test.row) + "_LPC";
  for (const char* c = PartOf(test).Product; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
  }
  return name;
}

void PrintTo(const RowCase& test, std::ostream* out) { *out << CaseName(test); }

bool Reachable(std::size_t row) {
  const LpcPartEntry& part = LpcPartTable[row];
  const LpcPartEntry* found =
      part.CheckId2 != 0 ? SearchLpcPartByIds(part.Id, part.Id2) : SearchLpcPartById(part.Id);
  return found == &part;
}

bool TwoBank(const LpcPartEntry& part) {
  return part.Variant == ChipVariant::Lpc18xx || part.Variant == ChipVariant::Lpc43xx;
}

std::uint64_t UsableFlash(const LpcPartEntry& part) {
  const auto sizes = part.SectorSizes.first(part.SectorCount);
  return std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
}

std::vector<RowCase> EveryReachableRow() {
  std::vector<RowCase> rows;
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    if (Reachable(row)) rows.push_back({row, false});
  }
  return rows;
}

// Per family and sector table, the reachable row with the most flash.
std::vector<RowCase> OneRowPerSectorTable() {
  std::map<std::pair<ChipVariant, const std::uint32_t*>, std::size_t> largest;
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    if (!Reachable(row) || part.SectorCount == 0) continue;
    const auto key = std::make_pair(part.Variant, part.SectorSizes.data());
    const auto known = largest.find(key);
    if (known == largest.end() || UsableFlash(LpcPartTable[known->second]) < UsableFlash(part)) {
      largest[key] = row;
    }
  }
  std::vector<RowCase> rows;
  for (const auto& [key, row] : largest) rows.push_back({row, true});
  std::sort(rows.begin(), rows.end(),
            [](const RowCase& a, const RowCase& b) { return a.row < b.row; });
  return rows;
}

// korvane-sim's name for the part: its name where the second word tells
// the part, else its identification word.
std::string SimPart(const LpcPartEntry& part) {
  if (part.CheckId2 != 0) return std::string("LPC") + part.Product;
  char id[16];
  std::snprintf(id, sizeof id, "0x%08lX", static_cast<unsigned long>(part.Id));
  return id;
}

class LpcEveryRow : public ::testing::TestWithParam<RowCase> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(LpcEveryRow, VerifiedDownload) {
  const RowCase& test = GetParam();
  const LpcPartEntry& part = PartOf(test);
  const bool flash = part.SectorCount != 0;
  const std::uint64_t flash_base = TwoBank(part) ? 0x1A000000 : 0;
  std::uint64_t base = flash_base;
  std::size_t length = 0;
  if (!flash) {
    // A RAM image at the transfer buffer of the part.
    const auto map = LpcRamMapAt(static_cast<std::uint32_t>(part.Variant));
    ASSERT_TRUE(map.has_value());
    base = part.TransferBuffer != 0 ? part.TransferBuffer : map->base;
    length = 2000;
  } else if (test.whole_flash) {
    length = static_cast<std::size_t>(UsableFlash(part));
  } else if (part.SectorCount == 1) {
    length = part.SectorSizes[0] / 2;
  } else {
    length = part.SectorSizes[0] + part.SectorSizes[1] / 2;
  }
  const std::uint64_t entry = base + 0x101;
  const std::vector<std::uint8_t> image = Code(length, kCodeBytes);
  const std::string file = dir_.File("image.hex");
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string text = IntelHexText(static_cast<std::uint32_t>(base), image, 32,
                                          static_cast<std::uint32_t>(entry));
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  // The strictest reading of the manuals: where the boot ROM lies over the
  // flash's first 512 bytes (Cortex-M), it refuses the go command there.
  const bool go_under_overlay = flash && !TwoBank(part) && part.Variant != ChipVariant::Lpc2xxx;
  std::vector<std::string> sim_arguments = {"--part=" + SimPart(part), "--once"};
  if (go_under_overlay) sim_arguments.push_back("--go-below-overlay=refused");
  auto sim = SimProcess::Start(sim_arguments, milliseconds(170000));
  ASSERT_TRUE(sim && !sim->Device().empty()) << (sim ? sim->Stderr() : "");
  ProcessResult run;
  if (flash) {
    run = RunKorvane({"-Verify", file, sim->Device(), "115200", "12000"}, milliseconds(160000));
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  } else {
    // Code started in RAM gets no answer read: korvane may close the port
    // right after the go command. With -term it stays on the line until the
    // simulator has taken the command.
    testing::ChildOptions options;
    options.input = testing::ChildInput::Closed;
    auto korvane = StartKorvane({"-term", file, sim->Device(), "115200", "12000"}, options);
    EXPECT_TRUE(sim->WaitForTranscript("go", 1, milliseconds(20000)));
    korvane->Signal(SIGTERM);
    run = ToProcessResult(korvane->Collect());
    EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.out << run.err;
  }
  sim->Wait();
  const SimResults results = sim->Results();

  EXPECT_NE(run.out.find(std::string("Read part ID: LPC") + part.Product + ", "), std::string::npos)
      << run.out;
  if (flash) {
    EXPECT_NE(run.out.find("Download Finished and Verified correct... taking"), std::string::npos);
    ASSERT_GE(results.flash.size(), image.size());
    const std::size_t slot = part.Variant == ChipVariant::Lpc2xxx ? 0x14 : 0x1C;
    const std::vector<std::uint8_t> expected = WithVectorChecksum(image, slot);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), results.flash.begin()))
        << "flash differs from the image";
  }
  if (go_under_overlay) {
    // Entry 0x101 (LPC8xx: the vector table at 0): refused, and said so.
    EXPECT_EQ(results.Count("go"), 0U);
    EXPECT_NE(run.out.find("Programmed, not started: the boot ROM refused the go command at "),
              std::string::npos)
        << run.out;
  } else {
    EXPECT_EQ(results.Count("go"), 1U);
  }
  EXPECT_EQ(results.Count("violation"), 0U)
      << (results.Count("violation") != 0 ? results.Lines("violation").front() : "");
  for (const std::string& command : results.Lines("cmd")) {
    if (go_under_overlay && command.find(" G ") != std::string::npos) {
      EXPECT_EQ(command.rfind("13 G ", 0), 0U) << command;
      continue;
    }
    EXPECT_EQ(command.rfind("0 ", 0), 0U) << command;
  }
}

INSTANTIATE_TEST_SUITE_P(SectorZeroAndOne, LpcEveryRow, ::testing::ValuesIn(EveryReachableRow()),
                         [](const auto& test_case) { return CaseName(test_case.param); });
INSTANTIATE_TEST_SUITE_P(WholeFlash, LpcEveryRow, ::testing::ValuesIn(OneRowPerSectorTable()),
                         [](const auto& test_case) { return CaseName(test_case.param); });

}  // namespace
}  // namespace korvane::e2e
