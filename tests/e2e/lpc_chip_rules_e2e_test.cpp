// The built korvane against korvane-sim on the parts whose boot ROMs keep
// RAM for themselves, copy in limited sizes, or start code differently: the
// smallest LPC11xx parts, the two-bank LPC18xx/43xx, LPC177x/8x and the
// newer families LPC40xx, LPC84x and LPC11U6x. Each run ends with the image
// in flash and no write into the ROM's own RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

struct Download {
  ProcessResult korvane;
  SimResults results;
};

// korvane-sim as `part` for one session, korvane with `options`, the image
// file (HEX, or raw with "-bin"), the device, `baud` and a 12 MHz crystal.
Download RunDownload(const std::string& part, std::vector<std::string> options,
                     const std::string& image_file, const std::string& baud = "115200") {
  Download download;
  auto sim = SimProcess::Start({"--part=" + part, "--once"});
  if (!sim || sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
    return download;
  }
  if (!image_file.empty()) options.push_back(image_file);
  options.insert(options.end(), {sim->Device(), baud, "12000"});
  download.korvane = RunKorvane(options);
  sim->Wait();
  download.results = sim->Results();
  return download;
}

// The address and byte count of every write-to-RAM command accepted.
struct RamWrite {
  std::uint64_t address;
  std::uint64_t count;
};
std::vector<RamWrite> RamWrites(const SimResults& results) {
  std::vector<RamWrite> writes;
  for (const std::string& command : results.Lines("cmd")) {
    std::istringstream fields(command);
    std::string code;
    std::string letter;
    RamWrite write{};
    if (fields >> code >> letter >> write.address >> write.count && code == "0" && letter == "W") {
      writes.push_back(write);
    }
  }
  return writes;
}

struct PartCase {
  const char* name;
  const char* part;  // for korvane-sim
  std::size_t length;
  std::uint32_t base;  // where the HEX image lies
  std::uint32_t start;
  const char* part_line;
  const char* go;  // the simulator's record of the go command
  // Where every block is written, and the most bytes one write may carry:
  // the RAM the ROM leaves free on this part.
  std::uint64_t buffer;
  std::uint64_t largest_write;
};

void PrintTo(const PartCase& test_case, std::ostream* out) { *out << test_case.name; }

const PartCase kParts[] = {
    // 1 KiB of RAM: the buffer sits below the ISP's variables at 0x1000017C;
    // 256-byte blocks travel as 360 bytes.
    {"Lpc1110", "0x0A07102B", 3000, 0, 0xD5,
     "Read part ID: LPC1110.../002, 4 kiB FLASH / 1 kiB SRAM (0x0A07102B)\n",
     "0x000000D4 T valid=1", 0x10000000, 360},
    // 2 KiB: 512-byte blocks (540 bytes) end below the top 288 bytes.
    {"Lpc1111", "0x0A16D02B", 6000, 0, 0xD5,
     "Read part ID: LPC1111.../002, 8 kiB FLASH / 2 kiB SRAM (0x0A16D02B)\n",
     "0x000000D4 T valid=1", 0x10000300, 540},
    // The LPC18xx ROM copies at most 4096 bytes.
    {"Lpc1857", "LPC1857", 70000, 0x1A000000, 0x1A000115,
     "Read part ID: LPC1857, 1024 kiB FLASH / 32 kiB SRAM (0xF001D830 / 0x00000000 -> 00000000)\n",
     "0x1A000114 T valid=1", 0x10000200, 4140},
    {"Lpc4088", "LPC4088", 100000, 0, 0x1C1,
     "Read part ID: LPC4088, 512 kiB FLASH / 96 kiB SRAM (0x481D3F47)\n", "0x000001C0 T valid=1",
     0x10000200, 4140},
    // LPC81x/82x: binary data, the buffer at the CRP1 floor 0x10000300; on
    // LPC810's 1 KiB of RAM only 128-byte blocks fit below the ROM's work
    // area in the top 32 bytes.
    {"Lpc810", "LPC810M021FN8", 3000, 0, 0xD5,
     "Read part ID: LPC810M021FN8, 4 kiB FLASH / 1 kiB SRAM (0x00008100)\n", "0x00000000 T valid=1",
     0x10000300, 128},
    {"Lpc812", "LPC812M101FDH20", 10000, 0, 0xD5,
     "Read part ID: LPC812M101FDH20, 16 kiB FLASH / 4 kiB SRAM (0x00008122)\n",
     "0x00000000 T valid=1", 0x10000300, 1024},
    // Binary data; the buffer above the CRP1 floor at 0x10000600.
    {"Lpc845", "LPC845", 40000, 0, 0xD5,
     "Read part ID: LPC845, 64 kiB FLASH / 16 kiB SRAM (0x00008451)\n", "0x00000000 T valid=1",
     0x10000800, 1024},
    {"Lpc11U68", "LPC11U68", 150000, 0, 0xD5,
     "Read part ID: LPC11U68, 256 kiB FLASH / 36 kiB SRAM (0x00007C08)\n", "0x000000D4 T valid=1",
     0x10000300, 4140},
    // LPC122x: uniform 4 KiB sectors over the whole flash (the ROM takes no
    // 2048-byte copy); LPC1224's 4 KiB of RAM takes 1024-byte copies above
    // 0x10000300, LPC1227's 8 KiB takes 4096.
    {"Lpc1224_101", "0x3640C02B", 30000, 0, 0xD5,
     "Read part ID: LPC1224.../101, 32 kiB FLASH / 4 kiB SRAM (0x3640C02B)\n",
     "0x000000D4 T valid=1", 0x10000300, 1080},
    {"Lpc1227", "0x3670002B", 100000, 0, 0xD5,
     "Read part ID: LPC1227, 128 kiB FLASH / 8 kiB SRAM (0x3670002B)\n", "0x000000D4 T valid=1",
     0x10000300, 4140},
};

class LpcChipRules : public ::testing::TestWithParam<PartCase> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(LpcChipRules, VerifiedDownloadStaysInTheRamTheRomLeavesFree) {
  const PartCase& test = GetParam();
  const std::vector<std::uint8_t> image = Code(test.length);
  const std::string file = dir_.File("image.hex");
  WriteFile(file, IntelHexText(test.base, image, 16, test.start));
  const Download run = RunDownload(test.part, {"-Verify"}, file);

  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
  EXPECT_NE(run.korvane.out.find(test.part_line), std::string::npos) << run.korvane.out;
  EXPECT_NE(run.korvane.out.find("Download Finished and Verified correct... taking"),
            std::string::npos);
  const SimResults& results = run.results;
  ASSERT_GE(results.flash.size(), image.size());
  const std::vector<std::uint8_t> expected = WithVectorChecksum(image);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), results.flash.begin()))
      << "flash differs from the image";
  EXPECT_EQ(results.Lines("go"), std::vector<std::string>{test.go});
  EXPECT_EQ(results.Count("violation"), 0U) << results.Lines("violation").front();
  for (const std::string& command : results.Lines("cmd")) {
    EXPECT_EQ(command.rfind("0 ", 0), 0U) << command;
  }
  const std::vector<RamWrite> writes = RamWrites(results);
  ASSERT_FALSE(writes.empty());
  std::uint64_t largest = 0;
  for (const RamWrite& write : writes) {
    EXPECT_EQ(write.address, test.buffer);
    largest = std::max(largest, write.count);
  }
  EXPECT_EQ(largest, test.largest_write);
}

TEST_P(LpcChipRules, DetectOnlyNamesThePartAndTouchesNothing) {
  const PartCase& test = GetParam();
  const Download run = RunDownload(test.part, {"-detectonly"}, "");
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
  EXPECT_NE(run.korvane.out.find(test.part_line), std::string::npos) << run.korvane.out;
  EXPECT_TRUE(RamWrites(run.results).empty());
  EXPECT_EQ(run.results.Count("go"), 0U);
}

// LPC1110's buffer lies below 0x10000300, where a part under CRP1 refuses
// writes: korvane says why the write failed.
TEST(LpcLowBuffer, Crp1RefusalOfTheLpc1110BufferIsExplained) {
  ScopedTempDir dir;
  const std::string file = dir.File("image.hex");
  WriteFile(file, IntelHexText(0, Code(3000), 16, 0xD5));
  Download run;
  auto sim = SimProcess::Start({"--part=0x0A07102B", "--crp=1", "--once"});
  ASSERT_TRUE(sim && !sim->Device().empty());
  run.korvane = RunKorvane({file, sim->Device(), "115200", "12000"});
  sim->Wait();
  EXPECT_EQ(run.korvane.exit_status, 19) << run.korvane.out;
  EXPECT_NE(run.korvane.out.find("Wrong answer on Write-Command\n"
                                 "LPC1110.../002 takes its blocks at 0x10000000, below 0x10000300, "
                                 "where the boot ROM refuses writes under code read protection "
                                 "CRP1.\nCODE READ PROTECTION ENABLED"),
            std::string::npos)
      << run.korvane.out;
}

// An LPC81x under CRP1 takes the blocks at its floor: an image that leaves
// sector 0 alone (which CRP1 protects) is written.
TEST(LpcLowBuffer, Crp1Lpc812TakesBlocksAtItsFloor) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> image = Code(3000);
  const std::string file = dir.File("image.hex");
  WriteFile(file, IntelHexText(0x400, image, 16));
  auto sim = SimProcess::Start({"--part=LPC812M101FDH20", "--crp=1", "--once"});
  ASSERT_TRUE(sim && !sim->Device().empty());
  const ProcessResult run = RunKorvane({file, sim->Device(), "115200", "12000"});
  sim->Wait();
  const SimResults results = sim->Results();
  EXPECT_EQ(run.exit_status, 0) << run.out;
  for (const RamWrite& write : RamWrites(results)) {
    EXPECT_EQ(write.address, 0x10000300U);
  }
  EXPECT_FALSE(RamWrites(results).empty());
  ASSERT_GE(results.flash.size(), 0x400 + image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), results.flash.begin() + 0x400));
  for (const std::string& command : results.Lines("cmd")) {
    EXPECT_EQ(command.rfind("0 ", 0), 0U) << command;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, LpcChipRules, ::testing::ValuesIn(kParts),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

class LpcTwoBankStart : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
};

constexpr const char* kResetStartsIt =
    "The image has no start address: a reset of the target starts the new code.\n";

// A raw binary is a flash image for bank A at 0x1A000000; without a start
// address no go command is sent (address 0 is neither flash nor RAM there).
TEST_F(LpcTwoBankStart, BinaryImageLandsInBankAAndIsNotStartedAtZero) {
  for (const char* part : {"LPC4337", "LPC1857"}) {
    SCOPED_TRACE(part);
    const std::vector<std::uint8_t> image = Code(20000);
    const std::string file = dir_.File(std::string(part) + ".bin");
    WriteFile(file, std::string(image.begin(), image.end()));
    const Download run = RunDownload(part, {"-Verify", "-bin"}, file);

    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
    EXPECT_NE(run.korvane.out.find(kResetStartsIt), std::string::npos) << run.korvane.out;
    EXPECT_EQ(run.korvane.out.find("Now launching the brand new code"), std::string::npos);
    const SimResults& results = run.results;
    ASSERT_GE(results.flash.size(), image.size());
    const std::vector<std::uint8_t> expected = WithVectorChecksum(image);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), results.flash.begin()));
    EXPECT_EQ(results.Count("go"), 0U);
    EXPECT_EQ(results.Count("violation"), 0U);
    const std::vector<std::string> commands = results.Lines("cmd");
    EXPECT_NE(std::find(commands.begin(), commands.end(), "0 S 0"), commands.end());
    EXPECT_EQ(results.Lines("session").back(), "1 end valid=1 violations=0");
  }
}

// "-control" on a port without modem lines cannot reset the target: the
// hint stays.
TEST_F(LpcTwoBankStart, ResetLinesThatCannotBeDrivenKeepTheHint) {
  const std::vector<std::uint8_t> image = Code(5000);
  const std::string file = dir_.File("image.bin");
  WriteFile(file, std::string(image.begin(), image.end()));
  const Download run = RunDownload("LPC4337", {"-control", "-bin"}, file);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
  EXPECT_NE(run.korvane.out.find("cannot drive the modem lines"), std::string::npos);
  EXPECT_NE(run.korvane.out.find(kResetStartsIt), std::string::npos) << run.korvane.out;
  EXPECT_EQ(run.results.Count("go"), 0U);
}

// LPC177x/8x errata ISP.1: a warning above 57600 baud, and the download
// still goes ahead; other parts and slower ports get none.
TEST(LpcIspSpeed, Lpc177x8xWarnsAbove57600Baud) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> image = Code(3000);
  const std::string file = dir.File("image.hex");
  WriteFile(file, IntelHexText(0, image, 16, 0x1C1));
  struct SpeedCase {
    const char* part;
    const char* baud;
    bool warned;
  };
  const std::string warning =
      "Warning: the UART ISP of LPC1788 is not reliable above 57600 baud (errata ISP.1); "
      "115200 baud may fail.\n";
  for (const SpeedCase& test :
       {SpeedCase{"LPC1788", "115200", true}, SpeedCase{"LPC1788", "57600", false},
        SpeedCase{"LPC1768", "115200", false}}) {
    SCOPED_TRACE(std::string(test.part) + " at " + test.baud);
    const Download run = RunDownload(test.part, {}, file, test.baud);
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
    EXPECT_EQ(run.korvane.out.find("not reliable above") != std::string::npos, test.warned)
        << run.korvane.out;
    if (test.warned) {
      EXPECT_NE(run.korvane.out.find(warning), std::string::npos);
    }
    EXPECT_EQ(run.results.Count("go"), 1U);
  }
}

// Under a boot ROM that loses characters above 57600 baud, as the erratum
// says, the warning stays and the download never ends in a false success:
// it fails, or the flash holds the image. Below 57600 nothing is lost.
TEST(LpcIspSpeed, LostCharactersAbove57600NeverEndInAFalseSuccess) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> image = Code(6000);
  const std::string file = dir.File("image.hex");
  WriteFile(file, IntelHexText(0, image, 16, 0x401));
  struct LossCase {
    const char* every;
    const char* baud;
    bool lossy;
  };
  for (const LossCase& test : {LossCase{"40", "115200", true}, LossCase{"997", "115200", true},
                               LossCase{"3001", "230400", true}, LossCase{"40", "57600", false}}) {
    SCOPED_TRACE(std::string("every ") + test.every + " at " + test.baud);
    auto sim = SimProcess::Start(
        {"--part=LPC1788", "--once", std::string("--isp-erratum=") + test.every});
    ASSERT_TRUE(sim && !sim->Device().empty()) << (sim ? sim->Stderr() : "");
    const ProcessResult run =
        RunKorvane({"-Verify", "-try3", file, sim->Device(), test.baud, "12000"});
    sim->Wait();
    const SimResults results = sim->Results();
    // The warning follows the identification (which a lost character may
    // have spoilt).
    if (Contains(run.out, "Read part ID: LPC1788")) {
      EXPECT_EQ(Contains(run.out, "not reliable above 57600 baud (errata ISP.1)"), test.lossy)
          << run.out;
    }
    const bool flash_right =
        results.flash.size() >= image.size() &&
        std::equal(image.begin() + 0x20, image.end(), results.flash.begin() + 0x20);
    if (run.exit_status == 0) {
      EXPECT_TRUE(flash_right) << "a false success:\n" << run.out;
      EXPECT_TRUE(Contains(run.out, "Download Finished and Verified correct")) << run.out;
    } else {
      EXPECT_FALSE(Contains(run.out, "Download Finished")) << run.out;
      EXPECT_EQ(results.Count("go"), 0U);
    }
    if (!test.lossy) {
      EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
      EXPECT_EQ(results.Count("fault"), 0U);
    }
  }
}

}  // namespace
}  // namespace korvane::e2e
