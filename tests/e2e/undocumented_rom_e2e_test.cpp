// Where the NXP manuals leave the boot ROM's behaviour open, korvane-sim
// takes either answer: the host's OK/RESEND after a read's checksum echoed
// or not, the blank check of sector 0 seeing the boot ROM or the flash, a
// read over the bottom 512 (LPC2xxx: 64) bytes returning the boot ROM or the
// flash. The built korvane runs every flash operation under every
// combination of them, on a Cortex-M part and an LPC2xxx part, and must give
// the same right answer under each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "support/test_seed.h"

namespace korvane::e2e {
namespace {

struct Part {
  const char* name;
  std::size_t flash_size;
  std::size_t overlay;   // bytes the boot ROM lies over from address 0
  std::size_t crp_word;  // offset of the code read protection word
  std::size_t sectors;
};

constexpr Part kCortexM{"LPC1768", 512 * 1024, 512, 0x2FC, 30};
constexpr Part kArm7{"LPC2148", 512 * 1024, 64, 0x1FC, 27};

enum class Operation { kVerifiedDownload, kReadBack, kVerifyOnly, kBlankCheck, kEraseOnly };

const char* NameOf(Operation operation) {
  switch (operation) {
    case Operation::kVerifiedDownload:
      return "Verify";
    case Operation::kReadBack:
      return "readback";
    case Operation::kVerifyOnly:
      return "verifyonly";
    case Operation::kBlankCheck:
      return "blankcheck";
    case Operation::kEraseOnly:
      return "eraseonly";
  }
  return "";
}

// One combination of the three settings, as korvane-sim options.
std::vector<std::vector<std::string>> EverySetting() {
  std::vector<std::vector<std::string>> all;
  for (const char* echo : {"off", "on"}) {
    for (const char* blank : {"rom", "flash"}) {
      for (const char* read : {"rom", "flash"}) {
        all.push_back({std::string("--read-ack-echo=") + echo,
                       std::string("--blank-check-zero=") + blank,
                       std::string("--read-at-zero=") + read});
      }
    }
  }
  return all;
}

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t word) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::string Text(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + " ";
  return text;
}

// Commands that change flash or RAM (prepare, erase, write, copy).
std::size_t ChangingCommands(const SimResults& results) {
  std::size_t count = 0;
  for (const std::string& line : results.Lines("cmd")) {
    const std::size_t letter = line.find(' ') + 1;
    count += letter < line.size() && std::string("PEWC").find(line[letter]) != std::string::npos;
  }
  return count;
}

struct Outcome {
  ProcessResult korvane;
  SimResults sim;
};

Outcome RunOn(const ScopedTempDir& dir, const Part& part, const Bytes& flash,
              std::vector<std::string> arguments, std::vector<std::string> sim_arguments) {
  const std::string flash_file = dir.File("flash-in.bin");
  WriteFile(flash_file, flash);
  sim_arguments.push_back(std::string("--part=") + part.name);
  sim_arguments.push_back("--flash-in=" + flash_file);
  auto sim = SimProcess::Start(sim_arguments);
  arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
  Outcome outcome;
  outcome.korvane = RunKorvane(arguments, milliseconds(60000));
  sim->Stop();
  outcome.sim = sim->Results();
  return outcome;
}

struct Case {
  Part part;
  Operation operation;
};

class UndocumentedRom : public ::testing::TestWithParam<Case> {};

TEST_P(UndocumentedRom, KorvaneGivesTheSameRightAnswerUnderEverySetting) {
  const Part& part = GetParam().part;
  const Operation operation = GetParam().operation;
  for (const std::vector<std::string>& setting : EverySetting()) {
    SCOPED_TRACE(Text(setting) + testing::ReplayHint());
    ScopedTempDir dir;
    // 12 KiB of code from address 0, with no code read protection word.
    Bytes image = RandomBytes(12 * 1024, 7);
    PutWord(image, part.crp_word, 0xFFFFFFFF);
    Bytes flash(part.flash_size, 0xFF);
    const std::string hex = dir.File("app.hex");
    std::ofstream(hex, std::ios::binary) << IntelHexText(0, image);

    switch (operation) {
      case Operation::kVerifiedDownload: {
        const Outcome run =
            RunOn(dir, part, RandomBytes(part.flash_size, 1), {"-Verify", hex}, setting);
        EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
        ASSERT_EQ(run.sim.Count("go"), 1u);
        EXPECT_NE(run.sim.Lines("go")[0].find("valid=1"), std::string::npos);
        // Everything but the vector checksum word korvane fills in.
        const std::size_t slot = part.crp_word == 0x2FC ? 0x1C : 0x14;
        for (std::size_t i = 0; i < image.size(); ++i) {
          if (i >= slot && i < slot + 4) continue;
          ASSERT_EQ(run.sim.flash[i], image[i]) << "at " << i;
        }
        break;
      }
      case Operation::kReadBack: {
        std::copy(image.begin(), image.end(), flash.begin());
        const std::string raw = dir.File("read.bin");
        // Three read commands' worth, the boot ROM's bytes among them.
        const Outcome run = RunOn(dir, part, flash, {"-debug1", "-readback=0,12288", raw}, setting);
        EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
        const Bytes read = ReadBytes(raw);
        ASSERT_EQ(read.size(), 12288u);
        // What the boot ROM lies over is not read, whatever "R" returns
        // there: the file holds it erased and korvane says so.
        EXPECT_TRUE(std::all_of(read.begin(), read.begin() + static_cast<long>(part.overlay),
                                [](std::uint8_t byte) { return byte == 0xFF; }));
        EXPECT_TRUE(std::equal(read.begin() + static_cast<long>(part.overlay), read.end(),
                               flash.begin() + static_cast<long>(part.overlay)));
        EXPECT_NE(run.korvane.out.find("Not read: 0x00000000.."), std::string::npos);
        EXPECT_EQ(ChangingCommands(run.sim), 0u);
        break;
      }
      case Operation::kVerifyOnly: {
        std::copy(image.begin(), image.end(), flash.begin());
        const Outcome same = RunOn(dir, part, flash, {"-debug1", "-verifyonly", hex}, setting);
        EXPECT_EQ(same.korvane.exit_status, 0) << same.korvane.out;
        EXPECT_NE(same.korvane.out.find(
                      "Flash matches the image: " + std::to_string(image.size() - part.overlay) +
                      " bytes compared.\n"),
                  std::string::npos)
            << same.korvane.out;
        flash[0x2F00] ^= 0x04;
        const Outcome differ = RunOn(dir, part, flash, {"-debug1", "-verifyonly", hex}, setting);
        EXPECT_EQ(differ.korvane.exit_status, 51) << differ.korvane.out;
        EXPECT_NE(differ.korvane.out.find("Differs at 0x00002F00"), std::string::npos);
        EXPECT_EQ(ChangingCommands(same.sim) + ChangingCommands(differ.sim), 0u);
        break;
      }
      case Operation::kBlankCheck: {
        const Outcome blank = RunOn(dir, part, flash, {"-debug1", "-blankcheck"}, setting);
        EXPECT_EQ(blank.korvane.exit_status, 0) << blank.korvane.out;
        EXPECT_NE(blank.korvane.out.find("Blank check: all " + std::to_string(part.sectors) +
                                         " sectors blank.\n"),
                  std::string::npos)
            << blank.korvane.out;
        // A word in sector 0 behind the boot ROM is found under any setting.
        PutWord(flash, 0x800, 0x12345678);
        const Outcome planted = RunOn(dir, part, flash, {"-debug1", "-blankcheck"}, setting);
        EXPECT_EQ(planted.korvane.exit_status, 53) << planted.korvane.out;
        EXPECT_NE(planted.korvane.out.find("Sector 0 (0x00000000, 4 KiB): not blank, offset "
                                           "0x00000800 holds 0x12345678"),
                  std::string::npos)
            << planted.korvane.out;
        EXPECT_EQ(ChangingCommands(blank.sim) + ChangingCommands(planted.sim), 0u);
        break;
      }
      case Operation::kEraseOnly: {
        const Outcome run =
            RunOn(dir, part, RandomBytes(part.flash_size, 3), {"-debug1", "-eraseonly"}, setting);
        EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
        EXPECT_EQ(run.korvane.out,
                  "Flash erased: all " + std::to_string(part.sectors) + " sectors blank.\n");
        EXPECT_TRUE(std::all_of(run.sim.flash.begin(), run.sim.flash.end(),
                                [](std::uint8_t byte) { return byte == 0xFF; }));
        break;
      }
    }
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Part& part : {kCortexM, kArm7}) {
    for (const Operation operation :
         {Operation::kVerifiedDownload, Operation::kReadBack, Operation::kVerifyOnly,
          Operation::kBlankCheck, Operation::kEraseOnly}) {
      cases.push_back({part, operation});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, UndocumentedRom, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.part.name) + "_" +
                                  NameOf(param.param.operation);
                         });

}  // namespace
}  // namespace korvane::e2e
