// The built korvane against a boot ROM as strict as the NXP manuals: it
// sends a flashless part none of the commands it lacks, and under CRP1 its
// transfer buffers lie at or above the family's floor for writes to RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

struct Outcome {
  ProcessResult korvane;
  SimResults sim;
};

Outcome RunOn(const std::string& part, std::vector<std::string> sim_arguments,
              std::vector<std::string> arguments) {
  sim_arguments.push_back("--part=" + part);
  auto sim = SimProcess::Start(sim_arguments);
  arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
  Outcome run;
  run.korvane = RunKorvane(arguments, milliseconds(60000));
  sim->Stop();
  run.sim = sim->Results();
  return run;
}

// The letter of each "cmd CODE LETTER ..." transcript line.
std::string CommandLetters(const SimResults& results) {
  std::string letters;
  for (const std::string& line : results.Lines("cmd")) {
    const std::size_t letter = line.find(' ') + 1;
    if (letter < line.size()) letters += line[letter];
  }
  return letters;
}

// Flashless LPC18xx/43xx know only U B A W R G J K N (UM10503 Table 34),
// flashless LPC24xx only U B A W R G J K M (UM10237 Table 631): korvane
// refuses every flash operation before sending one of the others.
TEST(StrictRom, FlashlessPartsGetNoCommandTheyLack) {
  ScopedTempDir dir;
  const std::string image = dir.File("app.hex");
  std::ofstream(image) << IntelHexText(0x1A000000, Code(256));
  struct Case {
    const char* part;
    std::string_view commands;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"LPC4330", "UBAWRGJKN", {"-blankcheck"}, 50, "LPC4330 has no flash to check.\n"},
      {"LPC4330", "UBAWRGJKN", {"-eraseonly"}, 50, "LPC4330 has no flash to erase.\n"},
      {"LPC4330",
       "UBAWRGJKN",
       {"-readback", dir.File("a.bin")},
       50,
       "LPC4330 has no flash to read.\n"},
      {"LPC4330", "UBAWRGJKN", {"-verifyonly", image}, 20, "no flash to program.\n"},
      {"LPC4330", "UBAWRGJKN", {"-serialnumber"}, 0, "Serial number: "},
      {"LPC1850", "UBAWRGJKN", {"-eraseonly"}, 50, "LPC1850 has no flash to erase.\n"},
      {"LPC2460", "UBAWRGJKM", {"-blankcheck"}, 50, "LPC2460 has no flash to check.\n"},
      {"LPC2460", "UBAWRGJKM", {"-eraseonly"}, 50, "LPC2460 has no flash to erase.\n"},
      {"LPC2460",
       "UBAWRGJKM",
       {"-readback", dir.File("b.bin")},
       50,
       "LPC2460 has no flash to read.\n"},
      {"LPC2460", "UBAWRGJKM", {"-serialnumber"}, 0, "has no serial number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.arguments.front());
    std::vector<std::string> arguments = {"-debug1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome run = RunOn(c.part, {}, arguments);
    EXPECT_EQ(run.korvane.exit_status, c.status) << run.korvane.out;
    EXPECT_NE(run.korvane.out.find(c.message), std::string::npos) << run.korvane.out;
    for (const char letter : CommandLetters(run.sim)) {
      EXPECT_NE(c.commands.find(letter), std::string_view::npos) << letter;
    }
    for (const std::string& line : run.sim.Lines("cmd")) {
      EXPECT_FALSE(line.starts_with("1 ")) << line;
    }
  }
}

// Under CRP1 the boot ROM refuses writes to RAM below 0x10000300 (LPC11xx,
// LPC13xx), 0x10000600 (LPC84x), 0x10000200 (LPC17xx) or 0x40000200
// (LPC2xxx): a download that leaves sector 0 alone (which CRP1 keeps) goes
// through its buffer above the floor.
TEST(StrictRom, Crp1PartsTakeADownloadThroughABufferAboveTheFloor) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> code = Code(3000);
  const std::string image = dir.File("app.hex");
  std::ofstream(image) << IntelHexText(0x2000, code);
  for (const char* part : {"LPC1768", "LPC2148", "LPC1114/302", "LPC1343", "LPC845"}) {
    SCOPED_TRACE(part);
    const Outcome run = RunOn(part, {"--crp=1"}, {"-donotstart", image});
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_GT(run.sim.Count("data"), 0u);
    for (const std::string& line : run.sim.Lines("cmd")) {
      EXPECT_TRUE(line.starts_with("0 ")) << line;
    }
    ASSERT_GE(run.sim.flash.size(), 0x2000 + code.size());
    EXPECT_TRUE(std::equal(code.begin(), code.end(), run.sim.flash.begin() + 0x2000));
  }
}

}  // namespace
}  // namespace korvane::e2e
