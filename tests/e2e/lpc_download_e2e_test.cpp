// The built korvane against korvane-sim's LPC boot ROMs: one part of every
// family, the options that shape a download, and the target's faults, seen
// as a user and a parent process see them: the flash, the commands the
// target received, standard output and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

// The code bytes of the images this file downloads.
constexpr CodeBytes kCodeBytes{13, 1};

// The order announcement must sit between the part line and the erase of sector 0; the command
// list below matches it, with sector 1 prepared and copied before sector 0.
constexpr const char* kOrderLine =
    "Will start programming at Sector 1 if possible, and conclude with Sector 0 to ensure that "
    "checksum is written last.\n";

// Matches whole recorded lines, not substrings, so "0 S 0" counts only when the simulator logged
// exactly that command.
bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Keeps the last `length` characters, or the whole text when it is shorter, so comparing against
// an ending of that size is an ends-with check: Tail("abcdef", 3) gives "def", and Tail("ab", 3)
// gives "ab", which then differs from any three-character ending.
std::string Tail(const std::string& text, std::size_t length) {
  return text.size() < length ? text : text.substr(text.size() - length);
}

// One download: korvane-sim with `sim_arguments` (it ends with the
// session), korvane with `options`, the image file, the simulator's device,
// 115200 baud and a 12 MHz crystal.
struct Download {
  ProcessResult korvane;
  ProcessResult sim;
  // The simulator's record after its session: the flash contents and the tagged lines that Lines
  // and Count read.
  SimResults results;
};

// Each test gets its own ScopedTempDir, so the fixed names image.hex and image.bin never clash
// between tests.
class LpcEndToEnd : public ::testing::Test {
 protected:
  // Writes the image as Intel HEX (or raw binary with "-bin" among the
  // options) and runs the download.
  Download Run(std::vector<std::string> sim_arguments, std::vector<std::string> options,
               const std::vector<std::uint8_t>& image, std::uint32_t base = 0,
               std::optional<std::uint32_t> start = std::nullopt) {
    // "-bin" must be an option on its own; then the raw bytes are written and `base` and `start`
    // play no part, otherwise Intel HEX with 16-byte records and an optional start address is
    // written.
    const bool binary = std::find(options.begin(), options.end(), "-bin") != options.end();
    const std::string file = dir_.File(binary ? "image.bin" : "image.hex");
    WriteFile(file, binary ? std::string(image.begin(), image.end())
                           : IntelHexText(base, image, 16, start));
    // The image path follows the options, and RunWith appends the device, baud and crystal after
    // it, which gives korvane's argument order.
    options.push_back(file);
    return RunWith(std::move(sim_arguments), std::move(options));
  }

  // The same without an image (options end before the device).
  Download RunWith(std::vector<std::string> sim_arguments, std::vector<std::string> options) {
    // "--once" ends the simulator with the single session, which is what lets Wait below return
    // after korvane has finished.
    sim_arguments.push_back("--once");
    auto sim = SimProcess::Start(sim_arguments);
    Download download;
    // On a failed start the Download stays default-constructed; ADD_FAILURE is non-fatal, so the
    // caller's own expectations then fail on empty results.
    if (!sim || sim->Device().empty()) {
      ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
      return download;
    }
    // "12000" is the crystal in kHz, the 12 MHz of the comment above.
    options.insert(options.end(), {sim->Device(), "115200", "12000"});
    download.korvane = RunKorvane(options);
    // Results are read only after Wait, so the simulator's record of the session is complete.
    download.sim = sim->Wait();
    download.results = sim->Results();
    return download;
  }

  ScopedTempDir dir_;
};

// One family's download: `checksum_slot` is where WithVectorChecksum puts the checksum word (0x1C
// on the Cortex-M parts, 0x14 on LPC2148), and `two_bank` means prepare and erase carry a bank
// number and a set-boot-bank command is expected.
struct FamilyCase {
  const char* name;
  const char* part;  // for korvane-sim
  std::size_t length;
  std::uint32_t base;
  // The HEX start address; the go line shows it with bit 0 cleared and the mode after it: 0xD5
  // gives "0x000000D4 T", 0x1C0 gives "0x000001C0 A".
  std::uint32_t start;
  std::size_t checksum_slot;
  const char* part_line;
  const char* go;  // the simulator's record of the go command
  bool two_bank;
};

void PrintTo(const FamilyCase& test_case, std::ostream* out) { *out << test_case.name; }

const FamilyCase kFamilies[] = {
    {"Lpc812", "LPC812M101FDH20", 10000, 0, 0xD5, 0x1C,
     "Read part ID: LPC812M101FDH20, 16 kiB FLASH / 4 kiB SRAM (0x00008122)\n",
     "0x00000000 T valid=1", false},
    {"Lpc1114", "0x2540102B", 20000, 0, 0xD5, 0x1C,
     "Read part ID: LPC1114.../302, 32 kiB FLASH / 8 kiB SRAM (0x2540102B)\n",
     "0x000000D4 T valid=1", false},
    {"Lpc1343", "LPC1343", 10000, 0, 0x101, 0x1C,
     "Read part ID: LPC1343, 32 kiB FLASH / 8 kiB SRAM (0x3D00002B)\n", "0x00000100 T valid=1",
     false},
    {"Lpc1768", "LPC1768", 100000, 0, 0x1C1, 0x1C,
     "Read part ID: LPC1768, 512 kiB FLASH / 64 kiB SRAM (0x26013F37)\n", "0x000001C0 T valid=1",
     false},
    {"Lpc2148", "LPC2148", 40000, 0, 0x1C0, 0x14,
     "Read part ID: LPC2148, 512 kiB FLASH / 40 kiB SRAM (0x0402FF25)\n", "0x000001C0 A valid=1",
     false},
    // An odd entry address on an ARM7 part is Thumb code: started in Thumb mode.
    {"Lpc2148ThumbEntry", "LPC2148", 40000, 0, 0x1C1, 0x14,
     "Read part ID: LPC2148, 512 kiB FLASH / 40 kiB SRAM (0x0402FF25)\n", "0x000001C0 T valid=1",
     false},
    {"Lpc1857", "LPC1857", 70000, 0x1A000000, 0x1A000115, 0x1C,
     "Read part ID: LPC1857, 1024 kiB FLASH / 32 kiB SRAM (0xF001D830 / 0x00000000 -> 00000000)\n",
     "0x1A000114 T valid=1", true},
    {"Lpc4337", "LPC4337", 100000, 0x1A000000, 0x1A000115, 0x1C,
     "Read part ID: LPC4337, 1024 kiB FLASH / 512 kiB SRAM (0xA001CA30 / 0x00000000 -> 00000000)\n",
     "0x1A000114 T valid=1", true},
};

// Combines the download fixture with the FamilyCase parameter, so each family row runs Run with
// its own temporary directory.
class LpcEndToEndByFamily : public LpcEndToEnd, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(LpcEndToEndByFamily, VerifiedDownloadLeavesTheImageInFlashAndStartsIt) {
  const FamilyCase& family = GetParam();
  const std::vector<std::uint8_t> image = Code(family.length, kCodeBytes);
  const Download run =
      Run({"--part=" + std::string(family.part)}, {"-Verify"}, image, family.base, family.start);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_NE(run.korvane.out.find(family.part_line), std::string::npos) << run.korvane.out;
  EXPECT_NE(run.korvane.out.find("Download Finished and Verified correct... taking"),
            std::string::npos);

  const SimResults& results = run.results;
  ASSERT_GE(results.flash.size(), image.size());
  // The flash is compared from its first byte for every family, those based at 0x1A000000
  // included.
  const std::vector<std::uint8_t> expected = WithVectorChecksum(image, family.checksum_slot);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), results.flash.begin()))
      << "flash differs from the image";
  EXPECT_EQ(results.Lines("go"), std::vector<std::string>{family.go});
  EXPECT_EQ(results.Count("violation"), 0U);
  EXPECT_EQ(results.Lines("session").back(), "1 end valid=1 violations=0");

  // Every command accepted; compares made, with bank A named on the
  // two-bank parts.
  int compares = 0;
  // Every command must have been answered with status 0, so a download that retried past a refusal
  // still fails here.
  for (const std::string& command : results.Lines("cmd")) {
    EXPECT_EQ(command.rfind("0 ", 0), 0U) << command;
    if (command.rfind("0 M ", 0) == 0) ++compares;
    // Prepare and erase lines such as "0 P 0 0" hold three spaces (status, letter, start, end); on
    // a two-bank part the bank number adds a fourth.
    if (command.rfind("0 P ", 0) == 0 || command.rfind("0 E ", 0) == 0) {
      EXPECT_EQ(std::count(command.begin(), command.end(), ' '), family.two_bank ? 4 : 3)
          << command;
    }
  }
  EXPECT_GT(compares, 0);
  // The set-boot-bank command appears on the two-bank parts and on no other family.
  EXPECT_EQ(Contains(results.Lines("cmd"), "0 S 0"), family.two_bank);
}

INSTANTIATE_TEST_SUITE_P(Parts, LpcEndToEndByFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// 6000 bytes cover two 4096-byte sectors: sector 0 is erased first, then each sector gets one
// write of 4140 bytes to RAM at 268435968 (0x10000200) and a 4096-byte copy, sector 1 before
// sector 0.
TEST_F(LpcEndToEnd, CommandsAndTextsOfASmallDownload) {
  const Download run = Run({"--part=LPC1768"}, {"-bin"}, Code(6000, kCodeBytes));
  EXPECT_EQ(run.korvane.exit_status, 0);
  EXPECT_EQ(run.results.Lines("cmd"),
            (std::vector<std::string>{"0 U 23130", "0 K", "0 J", "0 P 0 0", "0 E 0 0", "0 P 1 1",
                                      "0 E 1 1", "0 W 268435968 4140", "0 P 1 1",
                                      "0 C 4096 268435968 4096", "0 P 0 0", "0 W 268435968 4140",
                                      "0 P 0 0", "0 C 0 268435968 4096", "0 G 0 T"}));
  const std::string& out = run.korvane.out;
  const std::size_t from = out.find("Synchronizing");
  ASSERT_NE(from, std::string::npos) << out;
  const std::string download = out.substr(from);
  // Nothing may stand between the sync line and the bootcode version: a single dot means the first
  // attempt was answered.
  EXPECT_EQ(download.substr(0, download.find("Read bootcode version: ")),
            "Synchronizing (ESC to abort). OK\n");
  // The dot counts are fixed here: 95 after "Sector 1: " and 94 after "Sector 0: ".
  EXPECT_NE(download.find(std::string("Read part ID: LPC1768, 512 kiB FLASH / 64 kiB SRAM "
                                      "(0x26013F37)\n") +
                          kOrderLine +
                          "Erasing sector 0 first, to invalidate checksum. OK \n"
                          "Sector 1: ..." +
                          std::string(92, '.') +
                          "\n"
                          "Sector 0: .." +
                          std::string(92, '.') +
                          "\n"
                          "Download Finished... taking "),
            std::string::npos)
      << download;
  // Started at 0, under the boot ROM's overlay: korvane does not claim the
  // code runs.
  EXPECT_NE(download.find("Now launching the brand new code\nThe go command at 0x00000000 was "
                          "taken, below 0x200 under the boot ROM's overlay, where some boot ROMs "
                          "do not run the code: a reset of the target starts it for certain.\n"),
            std::string::npos)
      << download;
}

// The copy command takes whole copy blocks from RAM. Where the image ends
// inside one, the write covers the whole block with 0xFF past the image:
// what an earlier block left in RAM never reaches the flash.
TEST_F(LpcEndToEnd, FlashPastTheEndOfTheImageStaysErased) {
  // One data format: `length` ends inside a copy block, and `block_end` is where that block ends.
  struct Row {
    const char* name;
    const char* part;
    std::size_t length;     // ends inside the last sector's copy block
    std::size_t block_end;  // where that copy block ends
  };
  // 2 * 4096 + 1904 = 10096 ends inside the block ending at 12288; 2 * 1024 + 700 = 2748 ends
  // inside the block ending at 3072.
  const Row kRows[] = {
      {"UU-encoded data", "LPC1768", 2 * 4096 + 1904, 3 * 4096},
      {"LPC8xx binary data", "LPC812M101FDH20", 2 * 1024 + 700, 3 * 1024},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint8_t> image = Code(row.length, kCodeBytes);
    const Download run = Run({std::string("--part=") + row.part}, {"-bin", "-Verify"}, image);
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    ASSERT_GE(run.results.flash.size(), row.block_end);
    // The first 64 bytes, which hold the checksum slot at 0x1C, are left out; the rest must equal
    // the image.
    EXPECT_TRUE(std::equal(image.begin() + 64, image.end(), run.results.flash.begin() + 64));
    // Every byte from the image's end to the block's end must read 0xFF; the loop stops at the
    // first other byte, so one failure is reported, not hundreds.
    for (std::size_t at = row.length; at < row.block_end; ++at) {
      if (run.results.flash[at] != 0xFF) {
        ADD_FAILURE() << "flash past the image is not erased at " << at;
        break;
      }
    }
  }
}

TEST_F(LpcEndToEnd, WipeErasesTheWholeFlashFirst) {
  const Download run = Run({"--part=LPC1768"}, {"-bin", "-wipe"}, Code(6000, kCodeBytes));
  EXPECT_EQ(run.korvane.exit_status, 0);
  std::vector<std::string> erases;
  for (const std::string& command : run.results.Lines("cmd")) {
    if (command.rfind("0 E ", 0) == 0) erases.push_back(command);
  }
  // Exactly one erase, over sectors 0 to 29, so none of the per-sector erases of a normal download
  // is sent.
  EXPECT_EQ(erases, std::vector<std::string>{"0 E 0 29"});
  EXPECT_NE(run.korvane.out.find("Wiping Device. OK \n"), std::string::npos);
}

TEST_F(LpcEndToEnd, DoNotStartLeavesTheTargetInItsBootLoader) {
  const Download run =
      Run({"--part=LPC4337"}, {"-donotstart"}, Code(20000, kCodeBytes), 0x1A000000, 0x1A000115);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_TRUE(run.results.Lines("go").empty());
  // With no go command, the set-boot-bank command is the last thing the target receives.
  EXPECT_EQ(run.results.Lines("cmd").back(), "0 S 0");
  EXPECT_EQ(run.results.Lines("session").back(), "1 end valid=1 violations=0");
}

TEST_F(LpcEndToEnd, DetectOnlyPrintsThePartAndTouchesNothing) {
  const Download run = RunWith({"--part=LPC4337"}, {"-detectonly"});
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_NE(run.korvane.out.find("Read part ID: LPC4337, 1024 kiB FLASH / 512 kiB SRAM "
                                 "(0xA001CA30 / 0x00000000 -> 00000000)\n"),
            std::string::npos)
      << run.korvane.out;
  // Detection sends only unlock, bootcode version and part ID; no write, prepare, erase or copy
  // follows.
  EXPECT_EQ(run.results.Lines("cmd"), (std::vector<std::string>{"0 U 23130", "0 K", "0 J"}));
}

// The part line is -detectonly's result: at -debug1 it is all there is.
TEST_F(LpcEndToEnd, DetectOnlyPrintsThePartAtLevel1) {
  const Download run = RunWith({"--part=LPC1768"}, {"-debug1", "-detectonly"});
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  // At -debug1 the whole standard output is this single line.
  EXPECT_EQ(run.korvane.out, "Read part ID: LPC1768, 512 kiB FLASH / 64 kiB SRAM (0x26013F37)\n");
  EXPECT_EQ(run.results.Lines("cmd"), (std::vector<std::string>{"0 U 23130", "0 K", "0 J"}));
}

// The simulator answers the part-ID command with status 1; korvane's exit status is then 1 and its
// last words explain the unknown part.
TEST_F(LpcEndToEnd, UnrecognisedPartEndsBeforeAnyFlashCommand) {
  // A refused read-part-ID leaves the echo to be read as the word: 0.
  const Download run = Run({"--part=LPC1768", "--fail=J:1"}, {"-bin"}, Code(6000, kCodeBytes));
  EXPECT_EQ(run.korvane.exit_status, 1);
  const std::string ending =
      "Read part ID: unknown (0x00000000)\n"
      "korvane does not know this part (part ID 0x00000000): its flash sectors and RAM are "
      "unknown, so nothing is done. Parts are added to the table in "
      "nxp/plan/lpc_part_table.cpp, from the ID words and the memory map of the part's "
      "user manual.\n";
  EXPECT_EQ(Tail(run.korvane.out, ending.size()), ending);
  // The simulator tags the refused command as injected, and nothing is sent after it.
  EXPECT_EQ(run.results.Lines("cmd").back(), "1 J (injected)");
}

TEST_F(LpcEndToEnd, UnansweredSynchronisationAttemptsAreRepeated) {
  // Three unanswered attempts and one answered one give four dots before "OK".
  const Download run = Run({"--part=LPC1343", "--ignore-sync=3"}, {"-bin"}, Code(3000, kCodeBytes));
  EXPECT_EQ(run.korvane.exit_status, 0);
  EXPECT_NE(run.korvane.out.find("Synchronizing (ESC to abort).... OK\n"), std::string::npos)
      << run.korvane.out;
}

TEST_F(LpcEndToEnd, SilentTargetFailsTheSynchronisation) {
  // A target silent from the start makes every one of the three tries fail, and the run ends with
  // status 1.
  const Download run =
      Run({"--part=LPC1768", "--silent-after=0"}, {"-bin", "-try3"}, Code(3000, kCodeBytes));
  EXPECT_EQ(run.korvane.exit_status, 1);
  EXPECT_NE(run.korvane.out.find("Synchronizing (ESC to abort)... no answer on '?'\n"),
            std::string::npos)
      << run.korvane.out;
}

TEST_F(LpcEndToEnd, RefusedChecksumsAreRecoveredBySendingTheLinesAgain) {
  const std::vector<std::uint8_t> image = Code(20000, kCodeBytes);
  // Two refused checksums are recovered; FaultCase "ChecksumsRefusedThreeTimes" shows that a third
  // ends the run with status 7.
  const Download run = Run({"--part=LPC1768", "--resend=2"}, {"-bin", "-Verify"}, image);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_EQ(run.results.Count("fault"), 2U);
  const std::vector<std::uint8_t> expected = WithVectorChecksum(image, 0x1C);
  ASSERT_GE(run.results.flash.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.results.flash.begin()));
}

TEST_F(LpcEndToEnd, HighBytesBehindTheGoAnswerAreIgnored) {
  // Whatever the simulator sends after the go answer, the run must still end with status 0.
  const Download run =
      Run({"--part=LPC1768", "--high-bytes=G:0:4"}, {"-bin"}, Code(3000, kCodeBytes));
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
}

TEST_F(LpcEndToEnd, RamImageIsWrittenToItsOwnAddressWithoutCopy) {
  const std::vector<std::uint8_t> code = Code(3000, kCodeBytes);
  // Base 0x10000200 with entry 0x10000201: the image already lies at a RAM address, so it is
  // written there with no copy command.
  const Download run = Run({"--part=LPC1768"}, {}, code, 0x10000200, 0x10000201);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const std::vector<std::string> commands = run.results.Lines("cmd");
  EXPECT_TRUE(Contains(commands, "0 W 268435968 3060"));
  for (const std::string& command : commands) {
    EXPECT_EQ(command.rfind("0 C ", 0), std::string::npos) << command;
  }
  EXPECT_EQ(run.results.Lines("data"),
            std::vector<std::string>{"0x10000200 3060 lines=68 checksums=4 resends=0"});
  EXPECT_EQ(run.results.Count("violation"), 0U);
  // The go command is not answered for a RAM image, and a pseudo-terminal
  // drops what its peer has not read yet when korvane closes it: whether it
  // was recorded in time is not deterministic here (the unit tests see it).
}

// One injected fault: for "--fail=X:n" the exit status is the ROM's code n, while corrupted echoes
// and refused checksums end with 6 or 7; `ending` is matched against the tail of standard output.
struct FaultCase {
  const char* name;
  const char* part;
  std::vector<std::string> sim_fault;
  int exit_status;
  const char* ending;  // the end of standard output
};

void PrintTo(const FaultCase& test_case, std::ostream* out) { *out << test_case.name; }

const FaultCase kFaults[] = {
    {"UnlockRefused",
     "LPC1768",
     {"--fail=U:16"},
     16,
     "Unlock-Command:\nINVALID_CODE: Unlock code is invalid.\n"},
    {"PrepareOfSector1Refused",
     "LPC1768",
     {"--fail=P:7:2"},
     7,
     "Sector 1: Wrong answer on Prepare-Command (1) (Sector 1)\n"
     "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
     "                greater than start sector number.\n"},
    {"WriteRefused",
     "LPC1768",
     {"--fail=W:14"},
     14,
     "Wrong answer on Write-Command\n"
     "ADDR_NOT_MAPPED: Address is not mapped in the memory map.\n"
     "                 Count value is taken in to consideration where applicable.\n"},
    {"CopyRefused",
     "LPC1768",
     {"--fail=C:9"},
     9,
     "Wrong answer on Copy-Command\n"
     "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION:\n"
     "Command to prepare sector for write operation was not executed.\n"},
    {"CompareFailed",
     "LPC1768",
     {"--fail=M:10"},
     10,
     "Wrong answer on Compare-Command\nCOMPARE_ERROR: Source and destination data not equal.\n"},
    {"GoRefused",
     "LPC1768",
     {"--fail=G:15"},
     15,
     "Now launching the brand new code\nFailed to run the new downloaded code: CMD_LOCKED\n"},
    {"CorruptedEcho", "LPC1768", {"--corrupt-echo=5"}, 6, "Error on writing data (1)\n"},
    {"ChecksumsRefusedThreeTimes",
     "LPC1768",
     {"--resend=3"},
     7,
     "Error on writing block_CRC (1)\n"},
    {"CorruptedRawEcho", "LPC812M101FDH20", {"--corrupt-echo=100"}, 6, "Sector 1: ..."},
    {"SetBootBankRefused",
     "LPC4337",
     {"--fail=S:12"},
     12,
     "Wrong answer on SetActiveBootFlashBank-Command\n"
     "PARAM_ERROR: Insufficient number of parameters or invalid parameter.\n"},
};

class LpcEndToEndFault : public LpcEndToEnd, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LpcEndToEndFault, EndsWithTheStepsMessageAndTheRomsCodeAsExitStatus) {
  const FaultCase& fault = GetParam();
  std::vector<std::string> sim_arguments = {"--part=" + std::string(fault.part)};
  sim_arguments.insert(sim_arguments.end(), fault.sim_fault.begin(), fault.sim_fault.end());
  // Only LPC4337 is two-bank here; its image lies at 0x1A000000, and the other parts start at
  // 0x2C1, above 0x200.
  const bool two_bank = std::string(fault.part) == "LPC4337";
  // The entry lies above the boot ROM's overlay, where a refused go command
  // fails the run (below it the code is left for a reset).
  const Download run = Run(sim_arguments, {"-Verify"}, Code(6000, kCodeBytes),
                           two_bank ? 0x1A000000 : 0, two_bank ? 0x1A000115 : 0x2C1);
  // The exit status must be the one set for the fault, so a parent process can tell the failed
  // step from it.
  EXPECT_EQ(run.korvane.exit_status, fault.exit_status) << run.korvane.out;
  const std::string ending = fault.ending;
  EXPECT_EQ(Tail(run.korvane.out, ending.size()), ending) << run.korvane.out;
}

INSTANTIATE_TEST_SUITE_P(Faults, LpcEndToEndFault, ::testing::ValuesIn(kFaults),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace korvane::e2e
