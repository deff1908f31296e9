// A download that stops midway must not leave code behind that the LPC boot
// ROM takes for valid user code (the first eight vector words add up to 0):
// at the next reset the part would run half-written firmware instead of
// staying in its boot loader. The vector table's block of sector 0 is copied
// to flash last, also when sector 0 takes several blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t state = 77;
  for (auto& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// The flash address of every copy command, in the order the boot ROM got them.
std::vector<std::string> CopyAddresses(const SimResults& results) {
  std::vector<std::string> addresses;
  for (const std::string& line : results.Lines("cmd")) {
    // "0 C 256 268436080 256" or "9 C 0 268436080 256 (injected)"
    const std::size_t command = line.find(' ');
    if (line.compare(command, 3, " C ") != 0) continue;
    const std::size_t address = command + 3;
    addresses.push_back(line.substr(address, line.find(' ', address) - address));
  }
  return addresses;
}

TEST(LpcInterruptedDownload, RefusedLastCopyOfSector0LeavesNoValidUserCode) {
  struct Row {
    const char* part;
    std::uint32_t flash_base;
    std::size_t sector0_bytes;
    std::vector<std::string> copies;  // flash addresses, the refused one last
  };
  const Row kRows[] = {
      // UM10601: 1 KiB sectors, raw data; 1 KiB of RAM above the CRP1
      // floor takes 128-byte copies.
      {"LPC810M021FN8", 0, 1024, {"128", "256", "384", "512", "640", "768", "896", "0"}},
      // UM10398: 4 KiB sectors in 1 KiB copies, UU-encoded data.
      {"LPC1114/102", 0, 4096, {"1024", "2048", "3072", "0"}},
      // UM10503: an 8 KiB sector 0 in bank A, 4 KiB copies.
      {"LPC4337", 0x1A000000, 8192, {"436211712", "436207616"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.part);
    ScopedTempDir dir;
    const std::string image = dir.File("fw.hex");
    std::ofstream(image, std::ios::binary)
        << IntelHexText(row.flash_base, Pattern(row.sector0_bytes), 16, row.flash_base + 0x101);
    // Sector 0 alone: its copies are the only ones; the last is refused.
    auto sim = SimProcess::Start({std::string("--part=") + row.part, "--once",
                                  "--fail=C:9:" + std::to_string(row.copies.size())});
    ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
    const ProcessResult run = RunKorvane({image, sim->Device(), "115200", "12000"});
    sim->Wait();
    const SimResults results = sim->Results();

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 9) << run.out;
    // The refusal stands on a line of its own below the sector's dots.
    EXPECT_NE(run.out.find(".\nWrong answer on Copy-Command\n"), std::string::npos) << run.out;
    EXPECT_EQ(CopyAddresses(results), row.copies);
    EXPECT_EQ(results.Count("go"), 0u);
    const std::vector<std::string> sessions = results.Lines("session");
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[1].starts_with("1 end valid=0")) << sessions[1];
  }
}

}  // namespace
}  // namespace korvane::e2e
