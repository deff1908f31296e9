// The built korvane against korvane-sim on images that would leave a part
// worse off than before: a code read protection word that locks ISP out, a
// sector 0 without its vector table or with an erased one, a RAM image that must run where it was
// linked, and an entry the go command cannot take. Every refusal comes
// before the port sees a flash command and leaves the flash as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "tests/support/private_gpio.h"

namespace korvane::e2e {
namespace {

// The code bytes of the images this file downloads.
constexpr CodeBytes kCodeBytes{11, 5, false};

using testing::GpioEvents;
using testing::PrivateGpioRun;
using testing::RunWithPrivateGpio;

void PutWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t word) {
  for (std::size_t i = 0; i < 4; ++i)
    image[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

struct SimRun {
  ProcessResult korvane;
  SimResults results;
};

SimRun RunOn(const std::string& part, const std::vector<std::string>& sim_options,
             std::vector<std::string> options, const std::string& file) {
  SimRun run;
  std::vector<std::string> sim_arguments = {"--part=" + part, "--once"};
  sim_arguments.insert(sim_arguments.end(), sim_options.begin(), sim_options.end());
  auto sim = SimProcess::Start(sim_arguments);
  if (!sim || sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
    return run;
  }
  options.insert(options.end(), {file, sim->Device(), "115200", "12000"});
  run.korvane = RunKorvane(options);
  sim->Wait();
  run.results = sim->Results();
  return run;
}

// The flash commands the simulated ROM accepted or refused.
std::vector<std::string> FlashCommands(const SimResults& results) {
  std::vector<std::string> flash;
  for (const std::string& command : results.Lines("cmd")) {
    const std::size_t letter = command.find(' ');
    if (letter != std::string::npos && letter + 1 < command.size() &&
        std::string("PEWCS").find(command[letter + 1]) != std::string::npos) {
      flash.push_back(command);
    }
  }
  return flash;
}

struct RefusalCase {
  const char* name;
  const char* part;
  std::uint32_t base;     // where the image's file bytes begin
  std::size_t length;     // file bytes
  std::uint32_t word_at;  // offset from the flash base of a word to set; 0: none
  std::uint32_t word;
  std::vector<std::string> options;
  const char* message;
  // Bytes from the start of the image set to 0xFF, as erased flash or a
  // raw read-back holds them; the file is then raw binary (-bin) where
  // `binary` is set.
  std::size_t erased = 0;
  bool binary = false;
};

void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

constexpr const char* kErasedVectors =
    "Refused: the vector table at 0x00000000..0x0000001F is erased (0xFF in every byte but the "
    "checksum word): the part would boot into 0xFFFFFFFF and not fall back into ISP by itself. "
    "Nothing was written.\nSuch an image is most likely a raw read-back (.bin) written back: "
    "the boot ROM hides the vectors in ISP mode and a .bin read-back holds 0xFF there. Read "
    "back into a .hex file instead, which leaves the hidden bytes out, and write the vectors "
    "from the program's own image.\n";

constexpr std::uint32_t kCrp1 = 0x12345678;
constexpr std::uint32_t kCrp2 = 0x87654321;
constexpr std::uint32_t kCrp3 = 0x43218765;
constexpr std::uint32_t kNoIsp = 0x4E697370;

const RefusalCase kRefusals[] = {
    {"Crp3OnLpc1768",
     "LPC1768",
     0,
     8192,
     0x2FC,
     kCrp3,
     {"-Verify"},
     "Refused: the image sets code read protection CRP3 (0x43218765 in the word at 0x000002FC): "
     "after the next reset ISP would be locked out for good. Nothing was written; give "
     "-allowisplock to write it all the same.\n"},
    {"NoIspOnLpc812",
     "LPC812M101FDH20",
     0,
     2048,
     0x2FC,
     kNoIsp,
     {},
     "Refused: the image sets code read protection NO_ISP (0x4E697370 in the word at "
     "0x000002FC)"},
    {"Crp3OnLpc2148AtTheArmWord",
     "LPC2148",
     0,
     8192,
     0x1FC,
     kCrp3,
     {"-wipe"},
     "code read protection CRP3 (0x43218765 in the word at 0x000001FC)"},
    {"Crp3InBankAOfLpc4337",
     "LPC4337",
     0x1A000000,
     16384,
     0x2FC,
     kCrp3,
     {},
     "code read protection CRP3 (0x43218765 in the word at 0x1A0002FC)"},
    {"NoIspOnLpc1114",
     "0x0444102B",
     0,
     4096,
     0x2FC,
     kNoIsp,
     {},
     "NO_ISP (0x4E697370 in the word at 0x000002FC): after the next reset ISP would be locked "
     "out for good"},
    {"VectorsOnlyInPart",
     "LPC1768",
     0x10,
     5000,
     0,
     0,
     {"-Verify"},
     "Refused: the image writes sector 0 but does not supply the whole vector table at "
     "0x00000000..0x0000001F: the part would be left unbootable. Nothing was written.\n"},
    {"ReadBackFileWithoutTheBootRomsBytes",
     "LPC1768",
     0x200,
     0x4000,
     0,
     0,
     {},
     "the part would be left unbootable. Nothing was written.\nThe image holds nothing below "
     "0x00000200, as a read-back file: it cannot restore the bytes the boot ROM hides there in "
     "ISP mode.\n"},
    {"ShorterThanTheVectorTable",
     "LPC1768",
     0,
     8,
     0,
     0,
     {},
     "does not supply the whole vector table"},
    {"WipeDoesNotMakeUpForMissingVectors",
     "LPC812M101FDH20",
     0x20,
     3000,
     0,
     0,
     {"-wipe"},
     "does not supply the whole vector table"},
    // A raw read-back of a Cortex-M part written back: the first 512 bytes
    // hold 0xFF where the boot ROM hid the vectors.
    {"RawReadBackWrittenBack", "LPC1768", 0, 0x4000, 0, 0, {"-bin", "-Verify"}, kErasedVectors,
     0x200, true},
    {"RawReadBackWrittenBackAllowingIspLock", "LPC1768", 0, 0x4000, 0, 0,
     {"-bin", "-allowisplock"}, kErasedVectors, 0x200, true},
    // Seven erased vector words, whatever the checksum word holds.
    {"ErasedVectorTableOnLpc812", "LPC812M101FDH20", 0, 3000, 0, 0, {"-allowisplock"},
     kErasedVectors, 32},
    {"ErasedVectorsAroundAChecksumOnLpc1114", "0x0444102B", 0, 4096, 0x1C, 0x12345678, {},
     kErasedVectors, 32},
    {"ErasedArmVectorsOnLpc2148", "LPC2148", 0, 8192, 0, 0, {"-wipe"},
     "Refused: the vector table at 0x00000000..0x0000001F is erased", 32},
    {"ErasedVectorsInBankAOfLpc4337", "LPC4337", 0x1A000000, 16384, 0, 0, {},
     "Refused: the vector table at 0x1A000000..0x1A00001F is erased", 32},
};

class LpcImageRefused : public ::testing::TestWithParam<RefusalCase> {
 protected:
  ScopedTempDir dir_;
};

// Status 1, the message, and nothing prepared, erased, written or copied:
// the flash is as blank as before.
TEST_P(LpcImageRefused, BeforeAnyFlashCommand) {
  const RefusalCase& test = GetParam();
  std::vector<std::uint8_t> image = Code(test.length, kCodeBytes);
  const std::uint32_t flash_base = test.base & 0xFF000000;
  std::fill_n(image.begin(), test.erased, std::uint8_t{0xFF});
  if (test.word_at != 0) PutWord(image, test.word_at - (test.base - flash_base), test.word);
  const std::string file = dir_.File(test.binary ? "readback.bin" : "image.hex");
  WriteFile(file, test.binary ? std::string(image.begin(), image.end())
                              : IntelHexText(test.base, image, 16, flash_base + 0x101));
  const SimRun run = RunOn(test.part, {}, test.options, file);

  EXPECT_EQ(run.korvane.exit_status, 1) << run.korvane.out << run.korvane.err;
  EXPECT_NE(run.korvane.out.find(test.message), std::string::npos) << run.korvane.out;
  EXPECT_EQ(FlashCommands(run.results), std::vector<std::string>{});
  EXPECT_EQ(run.results.Count("go"), 0U);
  EXPECT_TRUE(std::all_of(run.results.flash.begin(), run.results.flash.end(),
                          [](std::uint8_t byte) { return byte == 0xFF; }))
      << "the flash changed";
}

INSTANTIATE_TEST_SUITE_P(Images, LpcImageRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

struct WrittenCase {
  const char* name;
  std::uint32_t word;
  std::vector<std::string> options;
  const char* warning;
};

const WrittenCase kWrittenWithWarning[] = {
    {"Crp1",
     kCrp1,
     {},
     "Warning: the image sets code read protection CRP1 (0x12345678 in the word at "
     "0x000002FC): after the next reset it refuses read-back, verify-only and blank check, "
     "writes to RAM below the family's floor, and any write to sector 0 until the whole flash "
     "is erased (-wipe).\n"},
    {"Crp2",
     kCrp2,
     {},
     "Warning: the image sets code read protection CRP2 (0x87654321 in the word at "
     "0x000002FC): after the next reset it refuses read-back, verify-only, blank check, "
     "writes, copies and the go command until the whole flash is erased (-wipe).\n"},
    {"Crp3Allowed",
     kCrp3,
     {"-allowisplock"},
     "Warning: the image sets code read protection CRP3 (0x43218765 in the word at "
     "0x000002FC): after the next reset ISP is locked out for good (-allowisplock).\n"},
    {"NoIspAllowed",
     kNoIsp,
     {"-allowisplock"},
     "code read protection NO_ISP (0x4E697370 in the word at 0x000002FC): after the next reset "
     "ISP is locked out for good (-allowisplock).\n"},
};

// A protection level the user may mean is written, with the warning; the
// flash holds the word afterwards.
TEST(LpcImageWarned, ProtectionWordIsWrittenWithAWarning) {
  ScopedTempDir dir;
  for (const WrittenCase& test : kWrittenWithWarning) {
    SCOPED_TRACE(test.name);
    std::vector<std::uint8_t> image = Code(6000, kCodeBytes);
    PutWord(image, 0x2FC, test.word);
    const std::string file = dir.File(std::string(test.name) + ".hex");
    WriteFile(file, IntelHexText(0, image, 16, 0x101));
    const SimRun run = RunOn("LPC1768", {}, test.options, file);
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
    EXPECT_NE(run.korvane.out.find(test.warning), std::string::npos) << run.korvane.out;
    ASSERT_GE(run.results.flash.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin() + 0x20, image.end(), run.results.flash.begin() + 0x20));
  }
}

// -verifyonly writes nothing: a read-back file, which lacks the bytes under
// the boot ROM, is compared where it holds data, with no checksum made up.
TEST(LpcImageWarned, VerifyOnlyComparesAReadBackFile) {
  ScopedTempDir dir;
  std::vector<std::uint8_t> flash = Code(0x4000, kCodeBytes);
  const std::string flash_file = dir.File("flash.bin");
  WriteFile(flash_file, std::string(flash.begin(), flash.end()));
  const std::vector<std::uint8_t> readback(flash.begin() + 0x200, flash.end());
  const std::string file = dir.File("readback.hex");
  WriteFile(file, IntelHexText(0x200, readback));
  const SimRun run = RunOn("LPC1768", {"--flash-in=" + flash_file}, {"-verifyonly"}, file);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
  EXPECT_EQ(run.korvane.out.find("Refused"), std::string::npos) << run.korvane.out;
  EXPECT_EQ(FlashCommands(run.results), std::vector<std::string>{});
}

// What started the code, as the simulator recorded it, and what korvane said.
struct StartCase {
  const char* name;
  const char* part;
  std::uint32_t base;
  std::size_t length;
  std::uint32_t entry;
  const char* go;       // the go record's start; nullptr: no go command
  const char* message;  // on standard output
};

void PrintTo(const StartCase& test_case, std::ostream* out) { *out << test_case.name; }

const StartCase kStarts[] = {
    // An LPC8xx RAM image runs at its own entry, not at the flash's.
    {"Lpc812RamImage", "LPC812M101FDH20", 0x10000800, 1500, 0x10000901, "0x10000900 T",
     "Now launching the brand new code\n"},
    // Flashless two-bank parts have no "S"; no RAM image names a boot bank.
    {"Lpc4330RamImage", "LPC4330", 0x10000200, 3000, 0x10000301, "0x10000300 T",
     "Now launching the brand new code\n"},
    {"Lpc1857RamImage", "LPC1857", 0x10000200, 3000, 0x10000301, "0x10000300 T",
     "Now launching the brand new code\n"},
    // A Thumb entry halfway into a word: the go command cannot take it.
    {"HalfwordEntryInFlash", "LPC1768", 0, 6000, 0x1C3, nullptr,
     "Not started: the entry 0x000001C3 is not on a word boundary, where the go command cannot "
     "start it (reset the part to run it).\n"},
    {"HalfwordEntryInRam", "LPC1768", 0x10000400, 1000, 0x10000402, nullptr,
     "Not started: the RAM image's entry 0x10000402 is not on a word boundary, where the go "
     "command cannot start it, and a reset boots the flash.\n"},
    {"HalfwordArmEntryOnLpc2148", "LPC2148", 0, 6000, 0x1C2, nullptr,
     "Not started: the entry 0x000001C2 is not on a word boundary"},
};

class LpcStart : public ::testing::TestWithParam<StartCase> {
 protected:
  ScopedTempDir dir_;
};

// Code started in RAM may take the port over at once, so korvane reads no
// answer to the go command and may close the port right after it; with
// -term it stays on the line until the simulator has taken the command.
TEST_P(LpcStart, AtTheEntryOrNotAtAll) {
  const StartCase& test = GetParam();
  const std::string file = dir_.File("image.hex");
  WriteFile(file, IntelHexText(test.base, Code(test.length, kCodeBytes), 16, test.entry));
  auto sim = SimProcess::Start({"--part=" + std::string(test.part), "--once"});
  ASSERT_TRUE(sim && !sim->Device().empty());
  std::string out;
  if (test.go != nullptr) {
    testing::ChildOptions options;
    options.input = testing::ChildInput::Closed;
    auto korvane = StartKorvane({"-term", file, sim->Device(), "115200", "12000"}, options);
    EXPECT_TRUE(sim->WaitForTranscript("go", 1, milliseconds(20000)));
    korvane->Signal(SIGTERM);
    const testing::ChildResult ended = korvane->Collect();
    out = ended.Stdout;
    EXPECT_EQ(ended.ShellStatus(), 128 + SIGTERM) << out;
  } else {
    const ProcessResult run = RunKorvane({file, sim->Device(), "115200", "12000"});
    out = run.out;
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  }
  sim->Wait();
  const SimResults results = sim->Results();

  EXPECT_NE(out.find(test.message), std::string::npos) << out;
  const std::vector<std::string> go = results.Lines("go");
  if (test.go == nullptr) {
    EXPECT_EQ(go, std::vector<std::string>{});
    EXPECT_EQ(out.find("Now launching"), std::string::npos);
  } else {
    ASSERT_EQ(go.size(), 1U);
    EXPECT_EQ(go.front().rfind(test.go, 0), 0U) << go.front();
  }
  for (const std::string& command : results.Lines("cmd")) {
    EXPECT_EQ(command.find(" S "), std::string::npos) << command;
    EXPECT_EQ(command.rfind("0 ", 0), 0U) << command;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, LpcStart, ::testing::ValuesIn(kStarts),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// With reset lines wired, the code whose entry the go command cannot take
// is started by a reset with the boot-enable line released: after the
// download the reset line goes low and high once more, and no go command is
// sent.
TEST(LpcStartByReset, HalfwordEntryIsStartedByAResetWhereTheLinesAreWired) {
  ScopedTempDir dir;
  const std::string file = dir.File("image.hex");
  WriteFile(file, IntelHexText(0, Code(6000, kCodeBytes), 16, 0x1C3));
  auto sim = SimProcess::Start({"--part=LPC1768", "--once"});
  ASSERT_TRUE(sim && !sim->Device().empty());
  const std::vector<std::string> arguments = {"-gpiorst17",  "-gpioisp27", file,
                                              sim->Device(), "115200",     "12000"};
  const PrivateGpioRun run =
      RunWithPrivateGpio({17, 27}, [&](GpioEvents&) -> int { ExecKorvane(arguments); });
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  sim->Wait();
  EXPECT_EQ(run.ActionStatus, 0) << run.OtherOutput << run.Stderr;
  EXPECT_NE(run.OtherOutput.find("The entry 0x000001C3 is not on a word boundary, where the go "
                                 "command cannot start it: a reset of the target starts the new "
                                 "code.\n"),
            std::string::npos)
      << run.OtherOutput;
  std::vector<std::string> reset;
  std::vector<std::string> boot_enable;
  for (const std::string& event : run.Events) {
    if (event.rfind("gpio17 ", 0) == 0) reset.push_back(event.substr(7));
    if (event.rfind("gpio27 ", 0) == 0) boot_enable.push_back(event.substr(7));
  }
  // ProgramMode before the download, RunMode after it.
  EXPECT_EQ(reset, (std::vector<std::string>{"0", "1", "0", "1"}));
  EXPECT_EQ(boot_enable, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(sim->Results().Count("go"), 0U);
}

}  // namespace
}  // namespace korvane::e2e
