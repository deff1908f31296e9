// The built korvane, run as a user runs it: arguments in, standard output,
// standard error and exit status out. No target: these runs end before the
// port, or at it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/support/hex_records.h"
#include "tests/support/load_failure_cases.h"

namespace korvane::e2e {
namespace {

using testing::DataRecord;
using testing::HexRecord;
using testing::HexText;
using testing::LinearRecord;

// A device path that cannot exist: runs that get past loading stop at the port.
constexpr const char* kAbsentPort = "/nonexistent/korvane-test-tty";
// Printed first by every run that gets as far as loading files.
const std::string kVersionLine = "korvane version 1.97\n";
// Usage and load failures share status 1, so these runs are told apart only by their output.
constexpr int kStatusUsage = 1;       // too few arguments, one GPIO option alone
constexpr int kStatusLoadFailed = 1;  // an input file could not be loaded
constexpr int kStatusPortOpen = 2;    // the serial device could not be opened
constexpr milliseconds kLimit(60000);

// Appends the port that cannot exist, 115200 baud and a 12000 kHz crystal to the options, so a run
// that loads its files ends at the port.
std::vector<std::string> CommandLine(std::vector<std::string> options) {
  options.insert(options.end(), {kAbsentPort, "115200", "12000"});
  return options;
}

// Only the fixed start of the message is checked; the error text after "(Error: " comes from the
// system.
void ExpectPortRefused(const ProcessResult& run) {
  EXPECT_EQ(run.exit_status, kStatusPortOpen) << run.out;
  EXPECT_NE(run.out.find(std::string("Can't open COM-Port ") + kAbsentPort + " ! (Error: "),
            std::string::npos)
      << run.out;
}

// The banner carries the build date of the binary under test (which may be
// a cross build), so the texts are checked by their fixed parts here; the
// unit suite compares them character for character.
TEST(KorvaneBinary, TooFewArgumentsShowBannerAndUsageAndWhatIsMissing) {
  struct Row {
    std::vector<std::string> arguments;
    std::string missing;
  };
  const Row kRows[] = {
      {{}, "Missing arguments: file, comport, baudrate and Oscillator_in_kHz\n"},
      {{"fw.hex"}, "Missing arguments: comport, baudrate and Oscillator_in_kHz\n"},
      {{"-debug0", "/dev/ttyS1"}, "Missing arguments: file, baudrate and Oscillator_in_kHz\n"},
      {{"fw.hex", "/dev/ttyS1", "115200"}, "Missing argument: Oscillator_in_kHz\n"}};
  // The usage text of the first row; every later row must print the same text before its "Missing"
  // line.
  std::string first;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.arguments.size());
    const ProcessResult run = RunKorvane(row.arguments);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, kStatusUsage);
    EXPECT_TRUE(
        run.out.starts_with("\nPortable command line ISP\n"
                            "for NXP LPC family and Analog Devices ADUC 70xx\n"
                            "Version 1.97 compiled for Linux: "))
        << run.out;
    EXPECT_NE(run.out.find("\n\nSyntax:  korvane [Options] file[ file[ ...]] comport baudrate "
                           "Oscillator_in_kHz\n"),
              std::string::npos)
        << run.out;
    const std::string ending =
        "         -NXPARM      for downloading to a chip of NXP LPC family (default)\n\n" +
        row.missing;
    // An ASSERT, because the substr below relies on the output ending with `row.missing`, which
    // makes it at least that long.
    ASSERT_TRUE(run.out.ends_with(ending)) << run.out;
    EXPECT_EQ(run.err, "");
    // -debug0 does not silence it: all but the last line is the same text.
    const std::string usage = run.out.substr(0, run.out.size() - row.missing.size());
    if (first.empty()) first = usage;
    EXPECT_EQ(usage, first);
  }
}

TEST(KorvaneBinary, OnePinAloneIsRefusedAfterTheEchoes) {
  // At debug level 3 both option echoes come first, then the refusal; no version line and no
  // loading follow.
  const ProcessResult run = RunKorvane(CommandLine({"-debug3", "-gpiorst5", "fw.hex"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, kStatusUsage);
  EXPECT_EQ(run.out,
            "Turn on debug, level: 3.\nGPIO RST: 5.\n"
            "You must set both RST and ISP pins with -gpiorst<n> and -gpioisp<n>\n");
}

TEST(KorvaneBinary, InvalidArgumentsGoToStandardError) {
  // Invalid arguments are reported on standard error and the run still goes on. -debug0 keeps
  // standard output empty, and the status comes from the failed load of missing.hex.
  const ProcessResult run =
      RunKorvane(CommandLine({"-debug0", "-try0", "-gpioispx", "missing.hex"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.err,
            "invalid argument for -try: \"-try0\"\n"
            "invalid argument for -gpioisp: \"-gpioispx\"\n");
  EXPECT_EQ(run.out, "");  // level 0: not even the load failure
  EXPECT_EQ(run.exit_status, kStatusLoadFailed);
}

// The first 4 KiB of this test program, a 64-bit ELF file of the host
// (whole, it is larger than any image korvane takes).
std::string HostProgramHead() {
  // The executable of this running test. A shorter file leaves gcount below 4096, and the resize
  // drops the unread zero bytes.
  std::ifstream file("/proc/self/exe", std::ios::binary);
  std::string head(4096, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

TEST(KorvaneBinary, LoadingFailuresEndWithStatus1AndSayWhy) {
  ScopedTempDir scratch;
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::string out;  // after the version line
  };
  // This file is never created.
  const std::string absent = (scratch.Path() / "absent.hex").string();
  const std::string colon = scratch.Write("colon.hex", DataRecord(0, {1}) + "\nx\n");
  // The explicit length 13 keeps the leading NUL; built from the literal alone, the string would
  // end at that NUL and be empty.
  const std::string nul = scratch.Write("nul.hex", std::string("\0:00000001FF\n", 13));
  const std::string directory = scratch.Path().string();
  // A 64-bit host executable: the head of this test program (the korvane
  // under test may be a 32-bit ARM build). Not HEX: it starts with 0x7F.
  const std::string program = scratch.Write("host-program", HostProgramHead());
  const Row kRows[] = {
      {"no input file",
       {"-wipe"},
       "No input file given: name the image to download on the command line.\n"},
      {"directory", {"-bin", directory}, "Can't read file " + directory + ": Is a directory\n"},
      {"missing colon",
       {colon},
       "Missing start of record (':') wrong byte x / 78 (file " + colon + ", line 2)\n"},
      {"NUL where a record starts",
       {nul},
       "Missing start of record (':') wrong byte \\x00 / 00 (file " + nul + ", line 1)\n"},
      {"host executable",
       {program},
       "File " + program +
           " is a 64-bit ELF file: korvane loads 32-bit ELF files (built for the target, e.g. "
           "with arm-none-eabi-gcc)\n"},
      {"executable given as HEX",
       {"-hex", program},
       "File " + program +
           " is an ELF file, not Intel HEX: leave out -hex, korvane reads ELF files by their "
           "content\n"},
      {"failure in the second file",
       {"-bin", program, "-hex", absent},
       "File " + program +
           ":\n\tloaded...\n\timage size : " + std::to_string(std::filesystem::file_size(program)) +
           "\nCan't open file " + absent + "\n" + absent + ": No such file or directory\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ProcessResult run = RunKorvane(CommandLine(row.options));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, kStatusLoadFailed);
    EXPECT_EQ(run.out, kVersionLine + row.out);
    EXPECT_EQ(run.err, "");
  }
  // Shared load-failure cases. A case without contents gets only a path in the scratch directory,
  // so the file is absent, and ReportFor gives the text expected for that path.
  for (const testing::LoadFailureCase& row : testing::LoadFailureCases()) {
    SCOPED_TRACE(row.name);
    const std::string path =
        row.contents ? scratch.Write(row.file_name, *row.contents) : scratch.File(row.file_name);
    const ProcessResult run = RunKorvane(CommandLine({path}));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, kStatusLoadFailed);
    EXPECT_EQ(run.out, kVersionLine + row.ReportFor(path));
    EXPECT_EQ(run.err, "");
  }
}

TEST(KorvaneBinary, UnalignedImageIsPaddedWithAWarning) {
  ScopedTempDir scratch;
  // 5 bytes are padded up to the next multiple of 4, which is 8, and loading continues to the
  // port.
  const std::string five = scratch.Write("five.bin", "12345");
  const ProcessResult run = RunKorvane(CommandLine({"-bin", five}));
  ASSERT_FALSE(run.timed_out);
  const std::string loaded =
      kVersionLine + "File " + five + ":\n\tloaded...\n\timage size : 5\n" + "Image size : 5\n" +
      "Warning:  data not aligned to 32 bits, padded (length was 5, now 8)\n";
  EXPECT_TRUE(run.out.starts_with(loaded)) << run.out;
  ExpectPortRefused(run);
}

TEST(KorvaneBinary, AlignedImageGetsNoWarning) {
  ScopedTempDir scratch;
  // Eight bytes are already a multiple of 4, so the run prints no padding warning.
  const std::string hex =
      scratch.Write("eight.hex", HexText({DataRecord(0, {1, 2, 3, 4, 5, 6, 7, 8})}));
  const ProcessResult run = RunKorvane(CommandLine({hex}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_NE(run.out.find("Image size : 8\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Warning"), std::string::npos) << run.out;
}

TEST(KorvaneBinary, Level4DumpsTheAlignedImageAsADataFile) {
  // umask only reads the mask by setting a new one, so it is set to 0 and then restored to the
  // value returned.
  const mode_t mask = umask(0);
  umask(mask);
  ScopedTempDir scratch;
  // The linear record puts the 5 data bytes at 0x1A000000. The dump holds them padded to 8 with
  // 0xFF, with no address information.
  const std::string hex = scratch.Write(
      "fw.hex", HexText({LinearRecord(0x1A00), DataRecord(0, {0xDE, 0xAD, 0xBE, 0xEF, 0x42})}));
  const std::string directory = scratch.Path().string();  // where debugout.bin goes

  // At level 3 no dump file is written; the run is placed in the scratch directory, where
  // debugout.bin would appear.
  const ProcessResult quiet = RunKorvane(CommandLine({"-debug3", hex}), kLimit, directory);
  ASSERT_FALSE(quiet.timed_out);
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "debugout.bin"));

  const ProcessResult run = RunKorvane(CommandLine({"-debug4", hex}), kLimit, directory);
  ASSERT_FALSE(run.timed_out);
  EXPECT_NE(run.out.find("Dumping image file.\n"), std::string::npos) << run.out;
  EXPECT_EQ(scratch.Read("debugout.bin"), "\xDE\xAD\xBE\xEF\x42\xFF\xFF\xFF");
  struct stat status {};
  ASSERT_EQ(stat((scratch.Path() / "debugout.bin").c_str(), &status), 0);
  // The dump is created with mode 0666 less the umask, so umask 022 gives 0644.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

  // A second run overwrites it.
  scratch.Write("fw.hex", HexText({DataRecord(0, {1, 2, 3, 4})}));
  // Only the file is of interest here. The new 4-byte dump must replace the 8-byte one completely,
  // with no bytes of the first dump left behind.
  RunKorvane(CommandLine({"-debug4", hex}), kLimit, directory);
  EXPECT_EQ(scratch.Read("debugout.bin"), "\x01\x02\x03\x04");
}

TEST(KorvaneBinary, TerminalOnlyReadsNoFile) {
  // -termonly skips loading, so the missing file is never read or named. The version line comes
  // after the two option echoes, and the run ends at the port.
  const ProcessResult run = RunKorvane(CommandLine({"-debug3", "-termonly", "absent.hex"}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.out.find("absent.hex"), std::string::npos) << run.out;
  EXPECT_TRUE(
      run.out.starts_with("Turn on debug, level: 3.\nOnly provide terminal.\n" + kVersionLine))
      << run.out;
  ExpectPortRefused(run);
}

// A valid image loads and the run reaches the port.
TEST(KorvaneBinary, ALoadedImageGoesOnToThePort) {
  ScopedTempDir scratch;
  const std::string hex = scratch.Write("fw.hex", HexText({DataRecord(0, {1, 2, 3, 4})}));
  const ProcessResult run = RunKorvane(CommandLine({hex}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.out.starts_with(kVersionLine)) << run.out;
  ExpectPortRefused(run);
}

TEST(KorvaneBinary, AnUnknownOptionEndsTheRunBeforeAnything) {
  ScopedTempDir scratch;
  const std::string hex = scratch.Write("fw.hex", HexText({DataRecord(0, {1, 2, 3, 4})}));
  // An unknown option is reported alone, before the version line and any loading, and the run ends
  // with status 1.
  const ProcessResult run = RunKorvane(CommandLine({"-unknown", hex}));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "Unknown command line option: \"-unknown\" (korvane --help lists the options)\n");
}

}  // namespace
}  // namespace korvane::e2e
