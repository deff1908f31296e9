// Everything after identification against the scripted boot ROM: the flash
// it ends up with, the commands in their order, the texts and the failure
// values.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "base/status.h"
#include "nxp/isp_exchange.h"
#include "nxp/lpc_download.h"
#include "nxp/lpcprog.h"
#include "nxp/lpc_part_table.h"
#include "tests/unit/child_process.h"
#include "tests/unit/lpc_target_fixture.h"

namespace korvane {
namespace {

using testing::CodeImage;
using testing::RomFamily;
using testing::RomPart;
using testing::RomScript;
using testing::WithVectorChecksum;

constexpr const char* kOrderLine =
    "Will start programming at Sector 1 if possible, and conclude with Sector 0 to ensure that "
    "checksum is written last.\n";

int DetectedRow(const RomPart& part) {
  const int row = SearchLpcPartById(part.id);
  if (LpcPartTable[static_cast<std::size_t>(row)].CheckId2 != 0) {
    return SearchLpcPartByIds(part.id, part.id2.value_or(0));
  }
  return row;
}

// The reply of the `occurrence`-th (from 1) command line `line` is `rest`
// behind the echo; every other line gets the ROM's own answer.
std::function<std::optional<std::string>(const std::string&)> ReplyOnce(std::string line,
                                                                         int occurrence,
                                                                         std::string rest) {
  auto seen = std::make_shared<int>(0);
  return [=](const std::string& received) -> std::optional<std::string> {
    if (received != line || ++*seen != occurrence) {
      return std::nullopt;
    }
    return received + "\r\n" + rest;
  };
}

class LpcProgramming : public testing::LpcTargetTest {
 protected:
  // The ROM is synchronised and unlocked, the part identified: programs the
  // image and stops the ROM. The output is in output_.
  int Program(RomPart part, RomScript script = {}) {
    script.start_synchronised = true;
    const int detected = DetectedRow(part);
    StartTarget(std::move(part), std::move(script));
    LpcAnswerBuffer answer{};
    EXPECT_EQ(SendAndVerify(port_, "U 23130\r\n", answer), 1);
    LpcDownload download(options_, image_, port_, lines_);
    download.DetectedPart = detected;
    download.StartTime = System().NowSeconds();
    CaptureOutput();
    const int result = ProgramIdentifiedPart(download);
    output_ = Output();
    Rom().Stop();
    return result;
  }

  // Commands after the unlock.
  std::vector<std::string> Commands() {
    std::vector<std::string> commands = Rom().commands();
    EXPECT_FALSE(commands.empty());
    commands.erase(commands.begin());
    return commands;
  }

  std::string output_;
};

TEST_F(LpcProgramming, Lpc1768ImageOf6000Bytes) {
  const auto image = CodeImage(6000);
  SetImage(image);
  image_.StartAddress = 0x1C1;
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "P 0 0", "E 0 0",                                           //
                            "P 1 1", "E 1 1", "W 268435968 1980", "P 1 1", "C 4096 268435968 4096",
                            "P 0 0", "W 268435968 4140", "P 0 0", "C 0 268435968 4096",  //
                            "G 448 T"}));
  EXPECT_EQ(output_, std::string(kOrderLine) +
                         "Erasing sector 0 first, to invalidate checksum. OK \n"
                         "Sector 1: ..." + std::string(44, '.') + "\n"
                         "Sector 0: .." + std::string(92, '.') + "\n"
                         "Download Finished... taking 0 seconds\n"
                         "Now launching the brand new code\n");
  EXPECT_EQ(Rom().FlashAt(0, 6000), WithVectorChecksum(image, 0x1C));
  ASSERT_TRUE(Rom().go());
  EXPECT_EQ(Rom().go()->address, 448U);
  EXPECT_EQ(Rom().go()->mode, 'T');
}

struct FamilyCase {
  const char* name;
  RomPart (*part)();
  std::size_t length;
  std::uint64_t offset;
  std::uint64_t start;
  std::size_t checksum_slot;
  std::uint64_t go_address;
  char go_mode;
};

// Test names carry the case name; so do failure messages.
void PrintTo(const FamilyCase& test_case, std::ostream* out) { *out << test_case.name; }

RomPart Lpc1768Part() { return testing::Lpc1768(); }
RomPart Lpc1114Part() { return testing::Lpc1114(); }
RomPart Lpc1343Part() { return testing::Lpc1343(); }
RomPart Lpc812Part() { return testing::Lpc812(); }
RomPart Lpc2148Part() { return testing::Lpc2148(); }
RomPart Lpc4337Part() { return testing::Lpc4337(); }
RomPart Lpc1857Part() { return testing::Lpc1857(); }

const FamilyCase kFamilies[] = {
    {"Lpc1768", Lpc1768Part, 80000, 0, 0x1C1, 0x1C, 0x1C0, 'T'},
    {"Lpc1114", Lpc1114Part, 20000, 0, 0xD5, 0x1C, 0xD4, 'T'},
    {"Lpc1343", Lpc1343Part, 10000, 0, 0x101, 0x1C, 0x100, 'T'},
    {"Lpc812", Lpc812Part, 10000, 0, 0xD5, 0x1C, 0, 'T'},
    {"Lpc2148", Lpc2148Part, 40000, 0, 0x1C1, 0x14, 0x1C1, 'A'},
    {"Lpc4337", Lpc4337Part, 100000, 0x1A000000, 0x1A000115, 0x1C, 0x1A000114, 'T'},
    {"Lpc1857", Lpc1857Part, 70000, 0x1A000000, 0x1A000115, 0x1C, 0x1A000114, 'T'},
};

class LpcProgrammingByFamily : public LpcProgramming,
                               public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(LpcProgrammingByFamily, VerifiedFlashHoldsTheImageWithItsChecksum) {
  const FamilyCase& family = GetParam();
  const auto image = CodeImage(family.length);
  SetImage(image, family.offset);
  image_.StartAddress = family.start;
  options_.VerifyFlash = true;
  const RomPart part = family.part();
  const bool two_bank = part.family == RomFamily::TwoBank;
  const std::uint32_t mapped = part.family == RomFamily::Arm7 ? 64 : two_bank ? 0 : 512;

  ASSERT_EQ(Program(part), 0) << output_;
  EXPECT_EQ(Rom().FlashAt(family.offset, family.length),
            WithVectorChecksum(image, family.checksum_slot));
  ASSERT_TRUE(Rom().go());
  EXPECT_EQ(Rom().go()->address, family.go_address);
  EXPECT_EQ(Rom().go()->mode, family.go_mode);
  EXPECT_NE(output_.find("Download Finished and Verified correct... taking"), std::string::npos);
  EXPECT_EQ(Rom().boot_bank(), two_bank ? 0 : -1);

  const std::vector<std::string> commands = Commands();
  int compares = 0;
  for (const std::string& command : commands) {
    if (command[0] == 'P' || command[0] == 'E') {
      // Bank A named on the two-bank parts only.
      EXPECT_EQ(std::count(command.begin(), command.end(), ' '), two_bank ? 3 : 2) << command;
    }
    if (command[0] == 'M') {
      ++compares;
      EXPECT_GE(std::stoull(command.substr(2)), mapped) << command;
    }
  }
  EXPECT_GT(compares, 0);
  if (two_bank) {
    EXPECT_EQ(commands[commands.size() - 2], "S 0");
  }
  // Flow control stays on where the data is text; LPC8xx sends raw bytes.
  const bool flow_control = (pty_.SlaveSettings().c_iflag & IXOFF) != 0;
  EXPECT_EQ(flow_control, part.family != RomFamily::CortexM8xx);
}

INSTANTIATE_TEST_SUITE_P(Parts, LpcProgrammingByFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcProgramming, CompareLeavesOutTheBootRomMappedOverAddressZero) {
  SetImage(CodeImage(6000));
  options_.VerifyFlash = true;
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  const std::vector<std::string> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "M 4096 268435968 4096"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "M 512 268436480 3584"), commands.end());
}

TEST_F(LpcProgramming, Lpc2xxxComparesFromAddress64) {
  SetImage(CodeImage(2000));
  options_.VerifyFlash = true;
  ASSERT_EQ(Program(testing::Lpc2148()), 0);
  const std::vector<std::string> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "M 64 1073742400 4032"), commands.end());
}

TEST_F(LpcProgramming, WipeErasesEverySectorOnce) {
  SetImage(CodeImage(6000));
  options_.WipeDevice = true;
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "P 0 29", "E 0 29",                                          //
                            "P 1 1", "W 268435968 1980", "P 1 1", "C 4096 268435968 4096",  //
                            "P 0 0", "W 268435968 4140", "P 0 0", "C 0 268435968 4096",   //
                            "G 0 T"}));
  EXPECT_EQ(output_.substr(0, output_.find("Sector 1: ")),
            std::string(kOrderLine) + "Wiping Device. OK \n");
}

TEST_F(LpcProgramming, WipeOnATwoBankPartNamesBankA) {
  SetImage(CodeImage(6000), 0x1A000000);
  options_.WipeDevice = true;
  options_.NoStart = true;
  ASSERT_EQ(Program(testing::Lpc4337()), 0);
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(commands[0], "P 0 14 0");
  EXPECT_EQ(commands[1], "E 0 14 0");
  EXPECT_EQ(commands.back(), "S 0");
  EXPECT_EQ(output_.substr(0, output_.find("Sector 0: ")),
            std::string(kOrderLine) +
                "Wiping Device. OK \nATTENTION: Only bank A was wiped!!!\n");
  EXPECT_FALSE(Rom().go());
}

TEST_F(LpcProgramming, DoNotStartSendsNoGoCommand) {
  SetImage(CodeImage(3000));
  options_.NoStart = true;
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  EXPECT_EQ(Commands().back(), "C 0 268435968 4096");
  EXPECT_FALSE(Rom().go());
  EXPECT_EQ(output_.substr(output_.size() - 38), "Download Finished... taking 0 seconds\n");
}

TEST_F(LpcProgramming, DetectOnlyEndsBeforeAnyFlashCommand) {
  const auto image = CodeImage(64);
  SetImage(image);
  options_.DetectOnly = true;
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(output_, "");
  EXPECT_EQ(image_.Bytes, image);
}

TEST_F(LpcProgramming, ImageShorterThanTheVectorTableIsPaddedWithErasedBytes) {
  const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8};
  SetImage(image);
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  std::vector<std::uint8_t> padded = image;
  padded.resize(32, 0xFF);
  EXPECT_EQ(Rom().FlashAt(0, 32), WithVectorChecksum(padded, 0x1C));
  EXPECT_EQ(output_.rfind(
                "Warning: image of 8 bytes is shorter than the vector table, padded with 0xFF to "
                "32 bytes\n",
                0),
            0U);
}

TEST_F(LpcProgramming, SectorOfErasedBytesIsErasedButNotWritten) {
  auto image = CodeImage(3 * 4096);
  std::fill(image.begin() + 4096, image.begin() + 8192, 0xFF);
  SetImage(image);
  ASSERT_EQ(Program(testing::Lpc1768()), 0);
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 2, commands.begin() + 5),
            (std::vector<std::string>{"P 1 1", "E 1 1", "P 2 2"}));
  EXPECT_NE(output_.find("Sector 1: ..Whole sector contents is 0xFFs, skipping programming.\n"
                         "Sector 2: "),
            std::string::npos);
  EXPECT_EQ(Rom().FlashAt(0, image.size()), WithVectorChecksum(image, 0x1C));
}

TEST_F(LpcProgramming, ImageLargerThanTheFlashIsRefusedBeforeAnyErase) {
  RomPart lpc1110{"LPC1110", 0x0A07102B, std::nullopt, RomFamily::CortexM,
                  testing::Sectors({{1, 4096}}), 0, 0x10000000, 1024};
  SetImage(CodeImage(4100));
  EXPECT_EQ(Program(lpc1110), kNxpOutOfSectors);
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
  RomScript script;
  // Code started in RAM says nothing the boot ROM would.
  script.reply_override = [](const std::string& line) -> std::optional<std::string> {
    if (line.rfind("G ", 0) == 0) {
      return std::string();
    }
    return std::nullopt;
  };
  ASSERT_EQ(Program(testing::Lpc1768(), script), 0);
  // A RAM image holds no flash byte: the flash is left alone.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"W 268436480 1080", "G 268436480 T"}));
  const auto& ram = Rom().ram();
  EXPECT_EQ(std::vector<std::uint8_t>(ram.begin() + 0x400, ram.begin() + 0x400 + 1000),
            WithVectorChecksum(image, 0x1C));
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
  RomScript script;
  script.reply_override = ReplyOnce("G 268435968 T", 1, "");
  ASSERT_EQ(Program(testing::Lpc1768(), script), 0) << output_;
  EXPECT_EQ(Commands(), (std::vector<std::string>{"W 268435968 720", "G 268435968 T"}));
  const auto& ram = Rom().ram();
  EXPECT_EQ(std::vector<std::uint8_t>(ram.begin() + 0x200, ram.begin() + 0x200 + 700), code);
  // The ROM's own RAM below the buffer was not touched.
  for (std::size_t i = 0; i < 0x200; ++i) {
    ASSERT_EQ(ram[i], static_cast<std::uint8_t>(0xA5 ^ i)) << i;
  }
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
    {"PastTheEndOfRam", 0x1000FF00, 0, 1000,
     "RAM image from 0x1000FF00 to 0x10010338 runs past the end of RAM at 0x10010000.\n"},
    {"LastUuGroupPastTheEndOfRam", 0x1000FC00, 0, 1000,
     "RAM image from 0x1000FC00 to 0x10010038 runs past the end of RAM at 0x10010000.\n"},
};

class LpcRamImageRefused : public LpcProgramming,
                           public ::testing::WithParamInterface<RamRefusalCase> {};

TEST_P(LpcRamImageRefused, BeforeAnyCommand) {
  const RamRefusalCase& refusal = GetParam();
  std::vector<std::uint8_t> image(refusal.padding, 0xFF);
  const auto code = CodeImage(refusal.length);
  image.insert(image.end(), code.begin(), code.end());
  SetImage(image, refusal.offset);
  EXPECT_EQ(Program(testing::Lpc1768()), kNxpRamImageOutOfRange);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(output_, refusal.message);
}

INSTANTIATE_TEST_SUITE_P(Ram, LpcRamImageRefused, ::testing::ValuesIn(kRamRefusals),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcProgramming, PartWithoutFlashTakesRamImagesOnly) {
  RomPart lpc4310{"LPC4310", 0xA00A8B3F, 0x00, RomFamily::TwoBank, {}, 0x1A000000, 0x10000000,
                  96 * 1024};
  SetImage(CodeImage(2000), 0x10000200);
  image_.StartAddress = 0x10000201;
  ASSERT_EQ(Program(lpc4310), 0) << output_;
  EXPECT_EQ(Commands(), (std::vector<std::string>{"W 268435968 2160", "S 0", "G 268435968 T"}));

  StartAfresh();
  SetImage(CodeImage(2000), 0x1A000000);
  EXPECT_EQ(Program(lpc4310), kNxpImageOutsideFlash);
  EXPECT_TRUE(Commands().empty());
}

struct RefusalCase {
  const char* name;
  const char* line;
  int occurrence;
  const char* rest;  // behind the echo
  int failure;
  const char* message;  // the last line(s) of the output
};

// Test names carry the case name; so do failure messages.
void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

const RefusalCase kRefusals[] = {
    {"PrepareForTheFirstErase", "P 0 0", 1, "7\r\n", 0x1207,
     "Wrong answer on Prepare-Command\n"
     "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
     "                greater than start sector number.\n"},
    {"FirstErase", "E 0 0", 1, "9\r\n", 0x1309,
     "Wrong answer on Erase-Command\n"
     "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION:\n"
     "Command to prepare sector for write operation was not executed.\n"},
    {"PrepareOfASector", "P 1 1", 1, "7\r\n", 0x1207,
     "Sector 1: Wrong answer on Prepare-Command (1) (Sector 1)\n"
     "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
     "                greater than start sector number.\n"},
    {"EraseOfASector", "E 1 1", 1, "15\r\n", 0x130F,
     "Sector 1: .Wrong answer on Erase-Command (Sector 1)\nCMD_LOCKED\n"},
    {"Write", "W 268435968 1980", 1, "14\r\n", 0x140E,
     "Sector 1: ..Wrong answer on Write-Command\n"
     "ADDR_NOT_MAPPED: Address is not mapped in the memory map.\n"
     "                 Count value is taken in to consideration where applicable.\n"},
    {"PrepareBeforeTheCopy", "P 1 1", 2, "11\r\n", 0x150B,
     "Wrong answer on Prepare-Command (2) (Sector 1)\n"
     "BUSY: Flash programming hardware interface is busy.\n"},
    {"Copy", "C 4096 268435968 4096", 1, "9\r\n", 0x1609,
     "Wrong answer on Copy-Command\n"
     "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION:\n"
     "Command to prepare sector for write operation was not executed.\n"},
    {"Compare", "M 4096 268435968 4096", 1, "10\r\n8\r\n", 0x160A,
     "Wrong answer on Compare-Command\nCOMPARE_ERROR: Source and destination data not equal.\n"},
    {"Go", "G 0 T", 1, "15\r\n", 0x170F,
     "Now launching the brand new code\n"
     "Failed to run the new downloaded code: CMD_LOCKED\n"},
    {"GoUnanswered", "G 0 T", 1, "", 0x17FF,
     "Now launching the brand new code\nFailed to run the new downloaded code: ErrorString: "},
    {"EraseWithExtraLine", "E 1 1", 1, "0\r\nX\r\n", 0x1300,
     "Sector 1: .Wrong answer on Erase-Command (Sector 1)\nCMD_SUCCESS\n"},
};

class LpcRefusedCommand : public LpcProgramming,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LpcRefusedCommand, EndsTheDownloadWithTheStepAndTheRomsCode) {
  const RefusalCase& refusal = GetParam();
  SetImage(CodeImage(6000));
  options_.VerifyFlash = true;
  RomScript script;
  script.reply_override = ReplyOnce(refusal.line, refusal.occurrence, refusal.rest);
  const int result = Program(testing::Lpc1768(), script);
  EXPECT_EQ(result, refusal.failure);
  const std::string message = refusal.message;
  ASSERT_GE(output_.size(), message.size());
  EXPECT_EQ(output_.substr(output_.size() - message.size()), message);
  // What the parent process sees: the ROM's code, or 255 where it reads 0.
  const int code = refusal.failure & 0xFF;
  EXPECT_EQ(ExitStatusOfFailure(result), code == 0 ? 255 : code);
  // Nothing follows the refused command.
  EXPECT_EQ(Commands().back(), refusal.line);
}

INSTANTIATE_TEST_SUITE_P(Steps, LpcRefusedCommand, ::testing::ValuesIn(kRefusals),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcProgramming, SetBootBankRefused) {
  SetImage(CodeImage(3000), 0x1A000000);
  RomScript script;
  script.reply_override = ReplyOnce("S 0", 1, "1\r\n");
  EXPECT_EQ(Program(testing::Lpc4337(), script), 0x1801);
  EXPECT_EQ(output_.substr(output_.find("Download Finished")),
            "Download Finished... taking 0 seconds\n"
            "Wrong answer on SetActiveBootFlashBank-Command\nINVALID_COMMAND\n");
  EXPECT_FALSE(Rom().go());
}

TEST_F(LpcProgramming, HighBytesBehindTheGoAnswerAreIgnored) {
  SetImage(CodeImage(3000));
  RomScript script;
  script.reply_override = ReplyOnce("G 0 T", 1, "0\r\n\xFF\xFE");
  EXPECT_EQ(Program(testing::Lpc1768(), script), 0);

  StartAfresh();
  SetImage(CodeImage(3000));
  script.reply_override = [](const std::string& line) -> std::optional<std::string> {
    return line == "G 0 T" ? std::optional<std::string>("\xFF\xFF") : std::nullopt;
  };
  EXPECT_EQ(Program(testing::Lpc1768(), script), 0x17FF);
}

TEST_F(LpcProgramming, UnknownPartEndsTheProcessBeforeAnyFlashCommand) {
  struct Row {
    const char* name;
    std::uint8_t detect_only;
    const char* message;
  };
  for (const Row& row : {Row{"programming", 0, "Internal error: wrong chip variant 0 (detected device 0)\n"},
                         Row{"detect only", 1, "Error in ReturnValueLpcRamStart (0)\n"}}) {
    SCOPED_TRACE(row.name);
    const testing::ChildResult child = testing::RunInChild([&] {
      options_.DetectOnly = row.detect_only != 0;
      SetImage(CodeImage(100));
      LpcDownload download(options_, image_, port_, lines_);
      download.DetectedPart = 0;
      return ExitStatusOfFailure(ProgramIdentifiedPart(download));
    });
    EXPECT_TRUE(child.Exited);
    EXPECT_EQ(child.ExitStatus, kExitInternalTable);
    EXPECT_EQ(child.Stdout, row.message);
  }
}

}  // namespace
}  // namespace korvane
