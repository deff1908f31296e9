// The built korvane against korvane-sim on the part rows whose figures were
// once wrong: parts whose RAM figure adds banks outside the RAM that starts
// at the family's RAM base, rows whose flash disagreed with their sectors,
// LPC18xx parts told apart by their second identification word, and a part
// the table lacked. For each: every write command stays inside the row's
// contiguous RAM, the sectors prepared and erased are the part's own, and
// the part line names the part.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

constexpr CodeBytes kCodeBytes{13, 3, false};

struct MendedRow {
  const char* name;
  const char* sim_part;     // korvane-sim's --part
  std::uint32_t base;       // image base
  std::size_t length;       // image bytes
  std::vector<std::string> options;
  const char* part_line;    // printed after "Read part ID: "
  std::uint32_t ram_start;  // the family's RAM start
  std::uint32_t contiguous_kib;
  // Sector commands that must be sent, and that must not.
  std::vector<std::string> sent;
  std::vector<std::string> not_sent;
};

void PrintTo(const MendedRow& row, std::ostream* out) { *out << row.name; }

const MendedRow kMendedRows[] = {
    // LPC11U1x: 4 KiB main SRAM; 4140-byte writes ran into the USB SRAM's
    // gap. Copies of 1024 now, whole sectors still.
    {"Lpc11U12", "0x295C802B", 0, 9000, {"-Verify"},
     "LPC11U12(FHN33,FBD48)/201, 16 kiB FLASH / 6 kiB SRAM (0x295C802B)", 0x10000000, 4,
     {"P 0 0", "E 0 0", "E 2 2"}, {"W 268436224 4140"}},
    {"Lpc11U13", "0x097A802B", 0, 5000, {}, "LPC11U13FBD48/201, 24 kiB FLASH", 0x10000000, 4,
     {"E 1 1"}, {"W 268436224 4140"}},
    {"Lpc11U14", "0x2998802B", 0, 5000, {"-Verify"}, "LPC11U14(FBD,FET)48/201, 32 kiB FLASH",
     0x10000000, 4, {"E 1 1"}, {"W 268436224 4140"}},
    // LPC11E12: planned for 4 KiB of contiguous SRAM until confirmed.
    {"Lpc11E12", "0x2954502B", 0, 5000, {"-Verify"}, "LPC11E12FBD48/201, 16 kiB FLASH", 0x10000000,
     4, {"E 1 1"}, {"W 268436224 4140"}},
    // LPC2361/2364: 8 KiB of local SRAM; LPC2362: 32 KiB of 58.
    {"Lpc2361", "0x1600F701", 0, 9000, {"-Verify"}, "LPC2361, 128 kiB FLASH / 34 kiB SRAM",
     0x40000000, 8, {"E 2 2"}, {}},
    {"Lpc2364", "0x1600F902", 0, 9000, {}, "LPC2364, 128 kiB FLASH / 34 kiB SRAM", 0x40000000, 8,
     {"E 2 2"}, {}},
    {"Lpc2362", "0x1600FF22", 0, 9000, {}, "LPC2362, 128 kiB FLASH / 58 kiB SRAM", 0x40000000, 32,
     {"E 2 2"}, {}},
    // A RAM image inside the 8 KiB local SRAM of LPC2361.
    {"Lpc2361RamImage", "0x1600F701", 0x40000200, 6000, {"-Verify"}, "LPC2361", 0x40000000, 8,
     {}, {"P ", "E "}},
    // LPC2367: 512 KiB in 28 sectors, as LPC2368; a 300 KiB image fits.
    {"Lpc2367", "0x1600E825", 0, 300 * 1024, {}, "LPC2367, 512 kiB FLASH / 58 kiB SRAM",
     0x40000000, 32, {"E 16 16"}, {"E 17 17"}},
    // LPC1114/323 and /333: 48 and 56 KiB.
    {"Lpc1114_323", "0x00040060", 0, 45 * 1024, {}, "LPC1114.../323, 48 kiB FLASH / 8 kiB SRAM",
     0x10000000, 8, {"E 11 11"}, {}},
    {"Lpc1114_333", "0x00040070", 0, 53 * 1024, {}, "LPC1114.../333, 56 kiB FLASH / 8 kiB SRAM",
     0x10000000, 8, {"E 13 13"}, {}},
    // LPC2420: flashless, a RAM image.
    {"Lpc2420", "0x1200E731", 0x40000200, 3000, {"-Verify"}, "LPC2420, 0 kiB FLASH / 98 kiB SRAM",
     0x40000000, 64, {}, {"P ", "E "}},
    // LPC18xx flash parts by their second word: bank sizes and sectors.
    {"Lpc1815Wipe", "LPC1815", 0x1A000000, 20000, {"-wipe"},
     "LPC1815, 768 kiB FLASH / 32 kiB SRAM", 0x10000000, 32, {"P 0 12 0", "E 0 12 0", "S 0"},
     {"P 0 14 0"}},
    {"Lpc1825Wipe", "LPC1825", 0x1A000000, 20000, {"-wipe"}, "LPC1825, 768 kiB FLASH", 0x10000000,
     32, {"P 0 12 1"}, {"P 0 14 0"}},
    {"Lpc1813Wipe", "LPC1813", 0x1A000000, 20000, {"-wipe"}, "LPC1813, 512 kiB FLASH", 0x10000000,
     32, {"P 0 10 0", "P 0 10 1"}, {"P 0 14 0"}},
    {"Lpc1812OneBank", "LPC1812", 0x1A000000, 20000, {"-Verify"}, "LPC1812, 512 kiB FLASH",
     0x10000000, 32, {"E 1 1 0"}, {"S 0", " 1\n"}},
    {"Lpc1822OneBank", "LPC1822", 0x1A000000, 20000, {"-wipe"}, "LPC1822, 512 kiB FLASH",
     0x10000000, 32, {"P 0 14 0"}, {"S 0", "P 0 14 1"}},
    {"Lpc1817", "LPC1817", 0x1A000000, 20000, {}, "LPC1817, 1024 kiB FLASH", 0x10000000, 32,
     {"S 0"}, {}},
};

class LpcMendedRow : public ::testing::TestWithParam<MendedRow> {
 protected:
  ScopedTempDir dir_;
};

// The command of a "cmd CODE COMMAND" transcript line, and its code.
struct Command {
  unsigned code = 0;
  std::string text;
};

Command CommandOf(const std::string& line) {
  Command command;
  const std::size_t space = line.find(' ');
  command.code = static_cast<unsigned>(std::stoul(line.substr(0, space)));
  command.text = space == std::string::npos ? "" : line.substr(space + 1);
  return command;
}

TEST_P(LpcMendedRow, PlanFitsThePart) {
  const MendedRow& row = GetParam();
  const bool ram_image = row.base >= row.ram_start && row.ram_start != 0;
  const std::uint32_t entry = row.base + (ram_image ? 0x100 : 0x200) + 1;
  const std::string file = dir_.File("image.hex");
  WriteFile(file, IntelHexText(row.base, Code(row.length, kCodeBytes), 32, entry));
  auto sim = SimProcess::Start({"--part=" + std::string(row.sim_part), "--once"},
                               milliseconds(120000));
  ASSERT_TRUE(sim && !sim->Device().empty()) << (sim ? sim->Stderr() : "");
  std::vector<std::string> arguments = row.options;
  arguments.insert(arguments.end(), {file, sim->Device(), "115200", "12000"});
  const ProcessResult run = RunKorvane(arguments, milliseconds(110000));
  sim->Wait();
  const SimResults results = sim->Results();

  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, std::string("Read part ID: ") + row.part_line)) << run.out;
  const std::uint64_t ram_end = row.ram_start + std::uint64_t{row.contiguous_kib} * 1024;
  std::string commands;
  std::size_t writes = 0;
  for (const std::string& line : results.Lines("cmd")) {
    const Command command = CommandOf(line);
    commands += command.text + "\n";
    EXPECT_EQ(command.code, 0U) << line;
    unsigned long address = 0;
    unsigned long count = 0;
    if (std::sscanf(command.text.c_str(), "W %lu %lu", &address, &count) == 2) {
      ++writes;
      EXPECT_GE(address, row.ram_start) << line;
      EXPECT_LE(address + count, ram_end) << line << ": past the contiguous RAM";
    }
  }
  EXPECT_GT(writes, 0U);
  for (const std::string& sent : row.sent) {
    EXPECT_TRUE(Contains(commands, sent + "\n") || Contains(commands, sent + " "))
        << sent << " not sent:\n"
        << commands;
  }
  for (const std::string& not_sent : row.not_sent) {
    EXPECT_FALSE(Contains(commands, not_sent)) << not_sent << " sent:\n" << commands;
  }
  EXPECT_EQ(results.Count("violation"), 0U)
      << (results.Count("violation") != 0 ? results.Lines("violation").front() : "");
}

INSTANTIATE_TEST_SUITE_P(Rows, LpcMendedRow, ::testing::ValuesIn(kMendedRows),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace korvane::e2e
