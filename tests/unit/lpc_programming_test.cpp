// Everything after identification against korvane-sim's LPC boot ROM: the
// flash it ends up with, the commands in their order, the texts and the
// failure values.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "base/status.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/operations/lpcprog.h"
#include "nxp/plan/lpc_part_table.h"
#include "tests/support/child_process.h"
#include "tests/unit/lpc_target_fixture.h"
#include "tests/unit/result_printer.h"

namespace korvane {
namespace {

using testing::CodeImage;
using testing::WithVectorChecksum;

constexpr const char* kOrderLine =
    "Will start programming at Sector 1 if possible, and conclude with Sector 0 to ensure that "
    "checksum is written last.\n";

class LpcProgramming : public testing::LpcTargetTest {
 protected:
  // The boot ROM korvane-sim's `arguments` describe, synchronised and
  // unlocked, the part identified: programs the image, and the ROM takes
  // what korvane sent last. The output is in output_.
  Result Program(const std::vector<std::string>& arguments) {
    StartTarget(arguments);
    Target().SynchroniseDirectly();
    IspLink link(port_);
    EXPECT_TRUE(SendAndVerify(link, "U 23130\r\n"));
    LpcDownload download(options_, image_, port_, lines_, facts_);
    download.DetectedPart = testing::DetectedRow(*Target().Options().lpc_part);
    download.StartTime = Target().NowSeconds();
    CaptureOutput();
    const Result result = ProgramIdentifiedPart(download);
    output_ = Output();
    Target().Settle();
    return result;
  }

  // Commands after the unlock.
  std::vector<std::string> Commands() {
    std::vector<std::string> commands = Target().Commands();
    EXPECT_FALSE(commands.empty());
    if (!commands.empty()) {
      commands.erase(commands.begin());
    }
    return commands;
  }

  // The go commands the ROM accepted: "ADDRESS MODE valid=V".
  std::vector<std::string> Starts() { return Target().Events("go"); }

  std::vector<std::uint8_t> RamAt(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
      bytes.push_back(Rom().Memory().ReadRam(static_cast<std::uint32_t>(address + i)));
    }
    return bytes;
  }

  std::string output_;
};

TEST_F(LpcProgramming, Lpc1768ImageOf6000Bytes) {
  const auto image = CodeImage(6000);
  SetImage(image);
  image_.StartAddress = 0x1C1;
  ASSERT_EQ(Program({"--part=LPC1768"}), Result::Success());
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "P 0 0", "E 0 0",                                           //
                            "P 1 1", "E 1 1", "W 268435968 4140", "P 1 1", "C 4096 268435968 4096",
                            "P 0 0", "W 268435968 4140", "P 0 0", "C 0 268435968 4096",  //
                            "G 448 T"}));
  EXPECT_EQ(output_, std::string(kOrderLine) +
                         "Erasing sector 0 first, to invalidate checksum. OK \n"
                         "Sector 1: ..." + std::string(92, '.') + "\n"
                         "Sector 0: .." + std::string(92, '.') + "\n"
                         "Download Finished... taking 0 seconds\n"
                         "Now launching the brand new code\n"
                         "The go command at 0x000001C1 was taken, below 0x200 under the boot "
                         "ROM's overlay, where some boot ROMs do not run the code: a reset of "
                         "the target starts it for certain.\n");
  EXPECT_EQ(Target().FlashAt(0, 6000), WithVectorChecksum(image, 0x1C));
  EXPECT_EQ(Starts(), std::vector<std::string>{"0x000001C0 T valid=1"});
}

struct FamilyCase {
  const char* name;
  const char* part;  // korvane-sim's --part
  std::size_t length;
  std::uint64_t offset;
  std::uint64_t start;
  std::size_t checksum_slot;
  const char* go;  // as the ROM records it
};

// Test names carry the case name; so do failure messages.
void PrintTo(const FamilyCase& test_case, std::ostream* out) { *out << test_case.name; }

const FamilyCase kFamilies[] = {
    {"Lpc1768", "LPC1768", 80000, 0, 0x1C1, 0x1C, "0x000001C0 T"},
    {"Lpc1114", "0x2540102B", 20000, 0, 0xD5, 0x1C, "0x000000D4 T"},
    {"Lpc1343", "LPC1343", 10000, 0, 0x101, 0x1C, "0x00000100 T"},
    {"Lpc812", "0x00008122", 10000, 0, 0xD5, 0x1C, "0x00000000 T"},
    // ARM code, on a word as the go command in ARM state wants it.
    {"Lpc2148", "LPC2148", 40000, 0, 0x1C0, 0x14, "0x000001C0 A"},
    {"Lpc4337", "LPC4337", 100000, 0x1A000000, 0x1A000115, 0x1C, "0x1A000114 T"},
    {"Lpc1857", "LPC1857", 70000, 0x1A000000, 0x1A000115, 0x1C, "0x1A000114 T"},
};

class LpcProgrammingByFamily : public LpcProgramming,
                               public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(LpcProgrammingByFamily, VerifiedFlashHoldsTheImageWithItsChecksum) {
  const FamilyCase& family = GetParam();
  const auto image = CodeImage(family.length);
  SetImage(image, family.offset);
  image_.StartAddress = family.start;
  options_.VerifyFlash = true;

  ASSERT_EQ(Program({std::string("--part=") + family.part}), Result::Success()) << output_;
  const sim::FamilyTraits& traits = sim::TraitsOf(Target().Options().lpc_part->family);
  const bool two_bank = traits.two_banks;
  EXPECT_EQ(Target().FlashAt(static_cast<std::uint32_t>(family.offset), family.length),
            WithVectorChecksum(image, family.checksum_slot));
  EXPECT_EQ(Starts(), std::vector<std::string>{std::string(family.go) + " valid=1"});
  EXPECT_NE(output_.find("Download Finished and Verified correct... taking"), std::string::npos);
  // Nothing korvane did breaks a rule of the boot ROM (its own RAM, ECC words).
  EXPECT_EQ(Target().Events("violation"), std::vector<std::string>{});

  const std::vector<std::string> commands = Commands();
  int compares = 0;
  for (const std::string& command : commands) {
    if (command[0] == 'P' || command[0] == 'E') {
      // Bank A named on the two-bank parts only.
      EXPECT_EQ(std::count(command.begin(), command.end(), ' '), two_bank ? 3 : 2) << command;
    }
    if (command[0] == 'M') {
      ++compares;
      // Compares leave out the boot ROM mapped over the bottom of the flash.
      EXPECT_GE(std::stoull(command.substr(2)), traits.boot_rom_overlay) << command;
    }
  }
  EXPECT_GT(compares, 0);
  // The two-bank parts are told to boot from bank A, just before the start.
  const std::vector<std::string> results = Target().Events("cmd");
  EXPECT_EQ(std::count(results.begin(), results.end(), "0 S 0"), two_bank ? 1 : 0);
  if (two_bank) {
    EXPECT_EQ(commands[commands.size() - 2], "S 0");
  }
  // Flow control stays on where the data is text; LPC8xx sends raw bytes.
  const bool flow_control = (Target().Pty().SlaveSettings().c_iflag & IXOFF) != 0;
  EXPECT_EQ(flow_control, traits.uu_encoded);
}

INSTANTIATE_TEST_SUITE_P(Parts, LpcProgrammingByFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcProgramming, CompareLeavesOutTheBootRomMappedOverAddressZero) {
  SetImage(CodeImage(6000));
  options_.VerifyFlash = true;
  ASSERT_EQ(Program({"--part=LPC1768"}), Result::Success());
  const std::vector<std::string> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "M 4096 268435968 4096"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "M 512 268436480 3584"), commands.end());
}

TEST_F(LpcProgramming, Lpc2xxxComparesFromAddress64) {
  SetImage(CodeImage(2000));
  options_.VerifyFlash = true;
  ASSERT_EQ(Program({"--part=LPC2148"}), Result::Success());
  const std::vector<std::string> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "M 64 1073742400 4032"), commands.end());
}

TEST_F(LpcProgramming, WipeErasesEverySectorOnce) {
  SetImage(CodeImage(6000));
  options_.WipeDevice = true;
  ASSERT_EQ(Program({"--part=LPC1768"}), Result::Success());
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "P 0 29", "E 0 29",                                          //
                            "P 1 1", "W 268435968 4140", "P 1 1", "C 4096 268435968 4096",  //
                            "P 0 0", "W 268435968 4140", "P 0 0", "C 0 268435968 4096",   //
                            "G 0 T"}));
  EXPECT_EQ(output_.substr(0, output_.find("Sector 1: ")),
            std::string(kOrderLine) + "Wiping Device. OK \n");
}

TEST_F(LpcProgramming, WipeOnATwoBankPartErasesBothBanks) {
  SetImage(CodeImage(6000), 0x1A000000);
  options_.WipeDevice = true;
  options_.NoStart = true;
  ASSERT_EQ(Program({"--part=LPC4337"}), Result::Success());
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(commands[0], "P 0 14 0");
  EXPECT_EQ(commands[1], "E 0 14 0");
  EXPECT_EQ(commands[2], "P 0 14 1");
  EXPECT_EQ(commands[3], "E 0 14 1");
  EXPECT_EQ(commands.back(), "S 0");
  EXPECT_EQ(output_.substr(0, output_.find("Sector 0: ")),
            std::string(kOrderLine) + "Wiping Device. OK \n");
  EXPECT_TRUE(Starts().empty());
}

TEST_F(LpcProgramming, DoNotStartSendsNoGoCommand) {
  SetImage(CodeImage(3000));
  options_.NoStart = true;
  ASSERT_EQ(Program({"--part=LPC1768"}), Result::Success());
  EXPECT_EQ(Commands().back(), "C 0 268435968 4096");
  EXPECT_TRUE(Starts().empty());
  EXPECT_EQ(output_.substr(output_.size() - 38), "Download Finished... taking 0 seconds\n");
}

TEST_F(LpcProgramming, DetectOnlyEndsBeforeAnyFlashCommand) {
  const auto image = CodeImage(64);
  SetImage(image);
  options_.DetectOnly = true;
  ASSERT_EQ(Program({"--part=LPC1768"}), Result::Success());
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(output_, "");
  EXPECT_EQ(image_.Bytes, image);
}

// Padding the vector table would make up a checksum over bytes no file
// supplied: the image is refused before any command.
TEST_F(LpcProgramming, ImageShorterThanTheVectorTableIsRefused) {
  const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8};
  SetImage(image);
  EXPECT_EQ(Program({"--part=LPC1768"}), Result::Failure(Reason::UnbootableImage));
  EXPECT_EQ(Commands(), std::vector<std::string>{});
  EXPECT_EQ(output_,
            "Refused: the image writes sector 0 but does not supply the whole vector table at "
            "0x00000000..0x0000001F: the part would be left unbootable. Nothing was written.\n");
}

TEST_F(LpcProgramming, SectorOfErasedBytesIsErasedButNotWritten) {
  auto image = CodeImage(3 * 4096);
  std::fill(image.begin() + 4096, image.begin() + 8192, 0xFF);
  SetImage(image);
  ASSERT_EQ(Program({"--part=LPC1768"}), Result::Success());
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 2, commands.begin() + 5),
            (std::vector<std::string>{"P 1 1", "E 1 1", "P 2 2"}));
  EXPECT_NE(output_.find("Sector 1: ..Whole sector contents is 0xFFs, skipping programming.\n"
                         "Sector 2: "),
            std::string::npos);
  EXPECT_EQ(Target().FlashAt(0, image.size()), WithVectorChecksum(image, 0x1C));
}

TEST_F(LpcProgramming, ImageLargerThanTheFlashIsRefusedBeforeAnyErase) {
  SetImage(CodeImage(4100));
  // LPC1110: one sector of 4 KiB.
  EXPECT_EQ(Program({"--part=0x0A07102B"}), Result::Failure(Reason::OutOfSectors));
  EXPECT_EQ(Commands(), std::vector<std::string>{});
  EXPECT_EQ(output_,
            "Image at 0x00000000..0x00001003 runs past the part's flash at 0x00000000..0x00000FFF.\n"
            "Program too large; running out of Flash sectors.\n");
}

TEST_F(LpcProgramming, RamImageLandsAtItsOwnAddressAndStartsWithoutAnswer) {
  const auto image = CodeImage(1000);
  SetImage(image, 0x10000400);
  image_.StartAddress = 0x10000401;
  options_.VerifyFlash = true;
  // Code started in RAM says nothing the boot ROM would: its answer is lost.
  ASSERT_EQ(Program({"--part=LPC1768", "--replace=G:"}), Result::Success());
  // A RAM image holds no flash byte: the flash is left alone.
  // -Verify reads the RAM back before the go command.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"W 268436480 1080", "R 268436480 1000",
                                                  "G 268436480 T"}));
  EXPECT_EQ(RamAt(0x10000400, 1000), WithVectorChecksum(image, 0x1C));
  EXPECT_NE(output_.find("Sector 0: ." + std::string(24, '.') + "\n"), std::string::npos);
}

TEST_F(LpcProgramming, RamImageBasedAtTheStartOfRamSkipsTheBootRomsArea) {
  // As Intel HEX images come: based at the start of RAM, erased bytes up to
  // the code linked at 0x10000200.
  std::vector<std::uint8_t> image(0x200, 0xFF);
  const auto code = CodeImage(700);
  image.insert(image.end(), code.begin(), code.end());
  SetImage(image, 0x10000000);
  image_.StartAddress = 0x10000201;
  // Only the echo of the go command comes back.
  ASSERT_EQ(Program({"--part=LPC1768", "--replace=G:G 268435968 T\\r\\n"}), Result::Success())
      << output_;
  EXPECT_EQ(Commands(), (std::vector<std::string>{"W 268435968 720", "G 268435968 T"}));
  EXPECT_EQ(RamAt(0x10000200, 700), code);
  // The ROM's own RAM below the buffer was not touched: no write broke its
  // rules, and it holds what it held at reset.
  EXPECT_EQ(Target().Events("violation"), std::vector<std::string>{});
  EXPECT_EQ(RamAt(0x10000000, 0x200), std::vector<std::uint8_t>(0x200, 0x00));
}

struct RamRefusalCase {
  const char* name;
  std::uint64_t offset;
  std::size_t padding;  // erased bytes in front of the code
  std::size_t length;   // code bytes
  const char* message;
};

void PrintTo(const RamRefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

// The part table gives the LPC1768 64 KiB of RAM.
const RamRefusalCase kRamRefusals[] = {
    {"CodeAtTheStartOfRam", 0x10000000, 0, 1000,
     "RAM image has data at 0x10000000, below the boot loader's buffer at 0x10000200.\n"},
    {"CodeJustBelowTheBuffer", 0x10000000, 0x1FC, 1000,
     "RAM image has data at 0x100001FC, below the boot loader's buffer at 0x10000200.\n"},
    // LPC1768: 32 KiB of local SRAM at 0x10000000; the AHB SRAM lies elsewhere.
    {"PastTheEndOfRam", 0x10007F00, 0, 1000,
     "RAM image from 0x10007F00 to 0x10008338 runs past the end of RAM at 0x10008000.\n"},
    {"LastUuGroupPastTheEndOfRam", 0x10007C00, 0, 1000,
     "RAM image from 0x10007C00 to 0x10008038 runs past the end of RAM at 0x10008000.\n"},
};

class LpcRamImageRefused : public LpcProgramming,
                           public ::testing::WithParamInterface<RamRefusalCase> {};

TEST_P(LpcRamImageRefused, BeforeAnyCommand) {
  const RamRefusalCase& refusal = GetParam();
  std::vector<std::uint8_t> image(refusal.padding, 0xFF);
  const auto code = CodeImage(refusal.length);
  image.insert(image.end(), code.begin(), code.end());
  SetImage(image, refusal.offset);
  EXPECT_EQ(Program({"--part=LPC1768"}), Result::Failure(Reason::RamImageOutOfRange));
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(output_, refusal.message);
}

INSTANTIATE_TEST_SUITE_P(Ram, LpcRamImageRefused, ::testing::ValuesIn(kRamRefusals),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcProgramming, PartWithoutFlashTakesRamImagesOnly) {
  SetImage(CodeImage(2000), 0x10000200);
  image_.StartAddress = 0x10000201;
  ASSERT_EQ(Program({"--part=LPC4310"}), Result::Success()) << output_;
  // No "S": a flashless part has no boot bank to name.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"W 268435968 2160", "G 268435968 T"}));
  EXPECT_EQ(RamAt(0x10000200, 2000), WithVectorChecksum(CodeImage(2000), 0x1C));

  StartAfresh();
  SetImage(CodeImage(2000), 0x1A000000);
  EXPECT_EQ(Program({"--part=LPC4310"}), Result::Failure(Reason::ImageOutsideFlash));
  EXPECT_TRUE(Commands().empty());
}

struct RefusalCase {
  const char* name;
  const char* fault;  // korvane-sim's fault
  const char* line;   // the command it hits
  Result failure;
  const char* message;  // the last line(s) of the output
};

// Test names carry the case name; so do failure messages.
void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

const RefusalCase kRefusals[] = {
    {"PrepareForTheFirstErase", "--fail=P:7:1", "P 0 0", Result::Refused(Step::Prepare, 7),
     "Wrong answer on Prepare-Command\n"
     "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
     "                greater than start sector number.\n"},
    {"FirstErase", "--fail=E:9:1", "E 0 0", Result::Refused(Step::Erase, 9),
     "Wrong answer on Erase-Command\n"
     "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION:\n"
     "Command to prepare sector for write operation was not executed.\n"},
    {"PrepareOfASector", "--fail=P:7:2", "P 1 1", Result::Refused(Step::Prepare, 7),
     "Sector 1: Wrong answer on Prepare-Command (1) (Sector 1)\n"
     "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
     "                greater than start sector number.\n"},
    {"EraseOfASector", "--fail=E:15:2", "E 1 1", Result::Refused(Step::Erase, 15),
     "Sector 1: .\nWrong answer on Erase-Command (Sector 1)\nCMD_LOCKED\n"},
    {"Write", "--fail=W:14:1", "W 268435968 4140", Result::Refused(Step::Write, 14),
     "Sector 1: ..\nWrong answer on Write-Command\n"
     "ADDR_NOT_MAPPED: Address is not mapped in the memory map.\n"
     "                 Count value is taken in to consideration where applicable.\n"},
    {"PrepareBeforeTheCopy", "--fail=P:11:3", "P 1 1", Result::Refused(Step::PrepareCopy, 11),
     "Wrong answer on Prepare-Command (2) (Sector 1)\n"
     "BUSY: Flash programming hardware interface is busy.\n"},
    {"Copy", "--fail=C:9:1", "C 4096 268435968 4096", Result::Refused(Step::CopyCompare, 9),
     "Wrong answer on Copy-Command\n"
     "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION:\n"
     "Command to prepare sector for write operation was not executed.\n"},
    // COMPARE_ERROR and the offset of the first difference.
    {"Compare", "--replace=M:M 4096 268435968 4096\\r\\n10\\r\\n8\\r\\n:1", "M 4096 268435968 4096",
     Result::Refused(Step::CopyCompare, 10),
     "Wrong answer on Compare-Command\nCOMPARE_ERROR: Source and destination data not equal.\n"},
    // The entry 0x2C1, above the boot ROM's overlay (below it a refused go
    // command leaves the code for a reset).
    {"Go", "--fail=G:15", "G 704 T", Result::Refused(Step::Go, 15),
     "Now launching the brand new code\n"
     "Failed to run the new downloaded code: CMD_LOCKED\n"},
    {"GoUnanswered", "--replace=G:G 704 T\\r\\n", "G 704 T", Result::Refused(Step::Go, 255),
     "Now launching the brand new code\nFailed to run the new downloaded code: no result code "
     "came from the boot ROM\n"},
    {"EraseWithExtraLine", "--replace=E:E 1 1\\r\\n0\\r\\nX\\r\\n:2", "E 1 1",
     Result::Refused(Step::Erase, 0),
     "Sector 1: .\nWrong answer on Erase-Command (Sector 1)\nCMD_SUCCESS\n"},
};

class LpcRefusedCommand : public LpcProgramming,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LpcRefusedCommand, EndsTheDownloadWithTheStepAndTheRomsCode) {
  const RefusalCase& refusal = GetParam();
  SetImage(CodeImage(6000));
  image_.StartAddress = 0x2C1;
  options_.VerifyFlash = true;
  const Result result = Program({"--part=LPC1768", refusal.fault});
  EXPECT_EQ(result, refusal.failure);
  const std::string message = refusal.message;
  ASSERT_GE(output_.size(), message.size());
  EXPECT_EQ(output_.substr(output_.size() - message.size()), message);
  // What the parent process sees: the ROM's code, or 255 where it reads 0.
  const int code = refusal.failure.Code();
  EXPECT_EQ(result.ExitStatus(), code == 0 ? 255 : code);
  // Nothing follows the refused command.
  EXPECT_EQ(Commands().back(), refusal.line);
}

INSTANTIATE_TEST_SUITE_P(Steps, LpcRefusedCommand, ::testing::ValuesIn(kRefusals),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcProgramming, SetBootBankRefused) {
  SetImage(CodeImage(3000), 0x1A000000);
  EXPECT_EQ(Program({"--part=LPC4337", "--fail=S:1"}), Result::Refused(Step::SetBootBank, 1));
  EXPECT_EQ(output_.substr(output_.find("Download Finished")),
            "Download Finished... taking 0 seconds\n"
            "Wrong answer on SetActiveBootFlashBank-Command\nINVALID_COMMAND\n");
  EXPECT_TRUE(Starts().empty());
}

TEST_F(LpcProgramming, HighBytesBehindTheGoAnswerAreIgnored) {
  SetImage(CodeImage(3000));
  EXPECT_EQ(Program({"--part=LPC1768", "--high-bytes=G:0:2"}), Result::Success());

  // High bytes in place of the whole answer.
  StartAfresh();
  SetImage(CodeImage(3000));
  EXPECT_EQ(Program({"--part=LPC1768", "--replace=G:\\xFF\\xFF"}), Result::Refused(Step::Go, 255));
}

TEST_F(LpcProgramming, UnknownPartEndsTheProcessBeforeAnyFlashCommand) {
  struct Row {
    const char* name;
    std::uint8_t detect_only;
    const char* message;
  };
  // Without an identification the words were never read.
  const char* const kUnknown =
      "korvane does not know this part (part ID not read): its flash sectors and RAM are "
       "unknown, so nothing is done. Parts are added to the table in "
       "nxp/plan/lpc_part_table.cpp, from the ID words and the memory map of the part's "
       "user manual.\n";
  for (const Row& row : {Row{"programming", 0, kUnknown}, Row{"detect only", 1, kUnknown}}) {
    SCOPED_TRACE(row.name);
    const testing::ChildResult child = testing::RunInChild([&] {
      options_.DetectOnly = row.detect_only != 0;
      SetImage(CodeImage(100));
      LpcDownload download(options_, image_, port_, lines_, facts_);
      download.DetectedPart = nullptr;
      return ProgramIdentifiedPart(download).ExitStatus();
    });
    EXPECT_TRUE(child.Exited);
    EXPECT_EQ(child.ExitStatus, kExitInternalTable);
    EXPECT_EQ(child.Stdout, row.message);
  }
}

}  // namespace
}  // namespace korvane
