// The same program as ELF, Motorola S-record and Intel HEX, built by the
// real toolchain, loads into the same image: bytes, file-bytes map, region
// and start address.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "image/load_failure.h"
#include "image/load_files.h"
#include "os/posix_system.h"
#include "tests/support/arm_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane {
namespace {

using testing::BuildArmProgram;
using testing::HaveArmToolchain;
using testing::ScopedTempDir;

struct Loaded {
  LoadProblem problem = LoadProblem::None;
  std::string out;
  Image image;
};

Loaded Load(const std::string& path, FileFormat format = FileFormat::ByContent) {
  korvane::Output out;
  out.SetLevel(1);
  PosixSystem system;
  ImageDump dump;
  Loaded loaded;
  const InputFile files[] = {{path.c_str(), format}};
  ::testing::internal::CaptureStdout();
  loaded.problem = LoadProblemOf(LoadInputFiles(out, system, dump, files, loaded.image));
  loaded.out = ::testing::internal::GetCapturedStdout();
  return loaded;
}

std::vector<std::uint8_t> Contents(const Image& image) {
  return {image.Bytes.begin(), image.Bytes.begin() + static_cast<std::ptrdiff_t>(image.Length)};
}

class InputFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveArmToolchain()) {
      GTEST_SKIP() << "needs arm-none-eabi-as/-ld/-objcopy (Debian binutils-arm-none-eabi) and "
                      "srec_cat (srecord): bash tools/install-deps";
    }
  }
  ScopedTempDir scratch_;
};

TEST_F(InputFormatsTest, ElfSrecordAndIntelHexOfOneProgramGiveTheSameImage) {
  for (const std::uint32_t flash_base : {0x00000000U, 0x1A000000U}) {
    SCOPED_TRACE(flash_base);
    std::string log;
    const auto files = BuildArmProgram(scratch_, flash_base, log);
    ASSERT_FALSE(files.empty()) << log;
    const Loaded hex = Load(files.at("objcopy.hex"));
    ASSERT_EQ(hex.problem, LoadProblem::None) << hex.out;
    EXPECT_EQ(hex.image.Offset, flash_base);
    EXPECT_EQ(hex.image.StartAddress, flash_base + 9);  // reset, Thumb bit set
    EXPECT_EQ(hex.image.Length, 0x58U);                  // code, message and .data
    for (const auto& [format, path] : files) {
      if (format == "objcopy.hex") continue;
      SCOPED_TRACE(format);
      const Loaded other = Load(path);
      ASSERT_EQ(other.problem, LoadProblem::None) << other.out;
      EXPECT_EQ(other.out, hex.out);
      EXPECT_EQ(Contents(other.image), Contents(hex.image));
      EXPECT_EQ(other.image.FileBytes, hex.image.FileBytes);
      EXPECT_EQ(other.image.Offset, hex.image.Offset);
      EXPECT_EQ(other.image.StartAddress, hex.image.StartAddress);
      EXPECT_TRUE(other.image.AddressFromFile);
    }
  }
}

TEST_F(InputFormatsTest, OtherElfFilesAreRefusedForWhatTheyAre) {
  std::string log;
  const auto big = BuildArmProgram(scratch_, 0, log, "-EB");
  ASSERT_FALSE(big.empty()) << log;
  const Loaded big_endian = Load(big.at("elf"));
  EXPECT_EQ(big_endian.problem, LoadProblem::ElfNotLittleEndian);
  EXPECT_EQ(big_endian.out, "File " + big.at("elf") +
                                " is a big-endian ELF file: korvane loads little-endian ELF "
                                "files (the byte order of LPC and ADuC70xx parts)\n");
  // This test program itself is a 64-bit ELF file; its first 4 KiB hold
  // the headers (the whole of it can be larger than any input file).
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string head(4096, '\0');
  self.read(head.data(), static_cast<std::streamsize>(head.size()));
  const std::string wide_file = scratch_.Write("host.elf", head);
  const Loaded wide = Load(wide_file);
  EXPECT_EQ(wide.problem, LoadProblem::ElfNot32Bit);
  EXPECT_EQ(wide.out, "File " + wide_file +
                          " is a 64-bit ELF file: korvane loads 32-bit ELF files (built for "
                          "the target, e.g. with arm-none-eabi-gcc)\n");
}

TEST_F(InputFormatsTest, ForcedFormatsStillApply) {
  std::string log;
  const auto files = BuildArmProgram(scratch_, 0, log);
  ASSERT_FALSE(files.empty()) << log;
  // -hex takes the file for Intel HEX and says what it is instead.
  const Loaded as_hex = Load(files.at("elf"), FileFormat::Hex);
  EXPECT_EQ(as_hex.problem, LoadProblem::MissingRecordStart);
  EXPECT_NE(as_hex.out.find("is an ELF file, not Intel HEX"), std::string::npos) << as_hex.out;
  // -bin takes it byte for byte.
  const Loaded raw = Load(files.at("srec_cat.srec"), FileFormat::Binary);
  ASSERT_EQ(raw.problem, LoadProblem::None);
  EXPECT_EQ(raw.image.Bytes.at(0), 'S');
}

}  // namespace
}  // namespace korvane
