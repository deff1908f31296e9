// ELF and Motorola S-record files from the real toolchain download into
// korvane-sim exactly as their Intel HEX twins do; the progress line shows
// when korvane's standard output is a terminal.
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/support/arm_program.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"

namespace korvane::e2e {
namespace {

using testing::BuildArmProgram;
using testing::HaveArmToolchain;

// The korvane run and what the simulator left behind, for comparing one input format against
// another.
struct Download {
  ProcessResult korvane;
  SimResults results;
};

// Starts a one-session simulator for `part`, appends its device, 115200 baud and a 12000 kHz
// crystal to `options`, and runs korvane. If the simulator does not start, it records a failure
// and returns an empty Download, so the caller's checks on flash also fail.
Download DownloadInto(const std::string& part, const std::vector<std::string>& options) {
  Download download;
  auto sim = SimProcess::Start({"--part=" + part, "--once"});
  if (!sim || sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
    return download;
  }
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
  download.korvane = RunKorvane(arguments);
  // Waits for the simulator to end its single session before the result files are read, so the
  // flash file and transcript are complete.
  EXPECT_FALSE(sim->Wait().timed_out);
  download.results = sim->Results();
  return download;
}

// Each test is skipped without the ARM binutils and srec_cat that BuildArmProgram needs; dir_
// holds the files it builds.
class InputFormatsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveArmToolchain()) {
      GTEST_SKIP() << "needs arm-none-eabi-as/-ld/-objcopy (Debian binutils-arm-none-eabi) and "
                      "srec_cat (srecord): bash tools/install-deps";
    }
  }
  ScopedTempDir dir_;
};

TEST_F(InputFormatsEndToEnd, ElfAndSrecordFilesGiveTheFlashOfTheirIntelHexTwin) {
  struct Part {
    const char* name;
    std::uint32_t flash_base;
  };
  // The LPC4337 flash starts at 0x1A000000, so the program is linked there; this checks that each
  // loader keeps the address rather than assuming flash at 0.
  for (const Part part : {Part{"LPC1768", 0}, Part{"LPC4337", 0x1A000000}}) {
    SCOPED_TRACE(part.name);
    std::string log;
    const auto files = BuildArmProgram(dir_, part.flash_base, log);
    ASSERT_FALSE(files.empty()) << log;
    // The objcopy Intel HEX download is the reference that every other format must reproduce.
    const Download hex = DownloadInto(part.name, {"-Verify", files.at("objcopy.hex")});
    ASSERT_EQ(hex.korvane.exit_status, 0) << hex.korvane.out;
    ASSERT_FALSE(hex.results.flash.empty());
    for (const char* format : {"elf", "objcopy.srec", "srec_cat.s3"}) {
      SCOPED_TRACE(format);
      const Download other = DownloadInto(part.name, {"-Verify", files.at(format)});
      EXPECT_EQ(other.korvane.exit_status, 0) << other.korvane.out;
      // Every format must convert to the same 88-byte image.
      EXPECT_NE(other.korvane.out.find("\tconverted to binary format...\n\timage size : 88\n"),
                std::string::npos)
          << other.korvane.out;
      // The flash must match byte for byte, and the transcript's "go" lines must match too, so the
      // start address taken from each format must agree.
      EXPECT_TRUE(other.results.flash == hex.results.flash);
      EXPECT_EQ(other.results.Lines("go"), hex.results.Lines("go"));
    }
  }
}

TEST_F(InputFormatsEndToEnd, MalformedFilesEndWithStatus1BeforeThePortIsOpened) {
  std::string log;
  const auto files = BuildArmProgram(dir_, 0, log);
  ASSERT_FALSE(files.empty()) << log;
  // The S-record file without its last line (S9), and the ELF file cut
  // inside its second segment.
  const std::string srec = *dir_.Read(files.at("objcopy.srec").substr(dir_.Path().string().size() + 1));
  const std::string cut_srec = dir_.Write("cut.srec", srec.substr(0, srec.rfind("S9")));
  const std::string elf = *dir_.Read(files.at("elf").substr(dir_.Path().string().size() + 1));
  // Cutting at 0x2004 leaves 8196 bytes, while header 1's 8-byte segment at 0x2000 would need
  // 0x2008; the expected message quotes exactly those numbers.
  const std::string cut_elf = dir_.Write("cut.elf", elf.substr(0, 0x2004));
  struct Row {
    std::string file;
    std::string message;
  };
  const Row kRows[] = {
      {cut_srec, "File " + cut_srec + ": no termination record S7, S8 or S9 (file cut short?)\n"},
      {cut_elf, "File " + cut_elf +
                    ": ELF program header 1 points beyond the end of the file (0x8 bytes at "
                    "offset 0x2000; the file holds 8196 bytes)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    // /dev/null as the port: loading fails first, so the port is never opened and the status is
    // the load failure's 1.
    const ProcessResult run = RunKorvane({row.file, "/dev/null", "115200", "12000"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find(row.message), std::string::npos) << run.out;
  }
}

// korvane with standard output on the slave of a raw pseudo-terminal; what
// it printed is read from the master.
struct TerminalRun {
  int status = -1;
  std::string out;
};

// Raw mode turns off output processing on the slave, so korvane's "\n" is not turned into "\r\n"
// and the expected strings match byte for byte. The child holds only the slave as its standard
// output, so korvane sees a terminal and draws its redrawn progress line. The output is read from
// the master after the run ends, until 300 ms pass without data.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments) {
  testing::PtyPair console;
  termios raw = console.SlaveSettings();
  ::cfmakeraw(&raw);
  ::tcsetattr(console.Slave(), TCSANOW, &raw);
  const int slave = console.Slave();
  testing::ChildOptions options;
  options.close_in_child = {console.Master()};
  testing::ChildProcess korvane(
      [&]() -> int {
        ::dup2(slave, STDOUT_FILENO);
        // ExecKorvane does not return, so the lambda needs no return statement.
        ExecKorvane(arguments, {});
      },
      options);
  const testing::ChildResult result = korvane.Collect(std::chrono::seconds(60));
  TerminalRun run;
  run.status = result.ShellStatus();
  run.out = console.PeerReadUntilQuiet(std::chrono::milliseconds(300));
  return run;
}

TEST_F(InputFormatsEndToEnd, OnATerminalOneRedrawnLineReplacesTheDots) {
  std::string log;
  const auto files = BuildArmProgram(dir_, 0, log);
  ASSERT_FALSE(files.empty()) << log;
  auto sim = SimProcess::Start({"--part=LPC1768", "--once"});
  ASSERT_TRUE(sim && !sim->Device().empty());
  const TerminalRun run =
      RunOnTerminal({"-Verify", files.at("elf"), sim->Device(), "115200", "12000"});
  EXPECT_FALSE(sim->Wait().timed_out);
  EXPECT_EQ(run.status, 0) << run.out;
  // 88 bytes of image go as four UU-encoded lines of 45 bytes.
  EXPECT_NE(run.out.find("\rWriting and verifying   0% 0 of 180 bytes\x1b[K"), std::string::npos)
      << run.out;
  // The 100% line must report the full 180 encoded bytes; what follows it on the line is checked
  // separately below.
  EXPECT_NE(run.out.find("\rWriting and verifying 100% 180 of 180 bytes"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(", done in "), std::string::npos) << run.out;
  // "\x1b[K" erases the rest of the redrawn line before the final newline, so no leftover
  // characters from a longer earlier line stay visible.
  EXPECT_NE(run.out.find(" s\x1b[K\nDownload Finished and Verified correct"), std::string::npos)
      << run.out;
  // On a terminal the per-sector lines are replaced by the single progress line.
  EXPECT_EQ(run.out.find("Sector 0: "), std::string::npos) << run.out;
  // The synchronisation keeps its dots; the rest of the output its lines.
  EXPECT_NE(run.out.find("Synchronizing (ESC to abort)."), std::string::npos) << run.out;
}

// Reading back and verify-only print a "Reading" progress line instead of their "bytes from 0x"
// lines. For verify only, 4096 bytes of image give 3584 read, which is 4096 less the 512 bytes of
// the existing comment below.
TEST(ProgressEndToEnd, ReadingBackAndVerifyingOnlyGetALine) {
  ScopedTempDir dir;
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::string total;  // bytes read
  };
  const std::string saved = dir.File("saved.bin");
  const std::string image = dir.Write("image.bin", std::string(4096, '\x5A'));
  const Row kRows[] = {
      {"read back", {"-readback=0x1000,4096", saved}, "4096"},
      // Not the 512 bytes the boot ROM lies over.
      {"verify only", {"-verifyonly", "-bin", image}, "3584"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto sim = SimProcess::Start({"--part=LPC1768", "--once"});
    ASSERT_TRUE(sim && !sim->Device().empty());
    std::vector<std::string> arguments = row.options;
    arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
    const TerminalRun run = RunOnTerminal(arguments);
    EXPECT_FALSE(sim->Wait().timed_out);
    // The 0% line is drawn first and erased to its end; the percentage is right-aligned to three
    // places.
    EXPECT_NE(run.out.find("\rReading   0% 0 of " + row.total + " bytes\x1b[K"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\rReading 100% " + row.total + " of " + row.total + " bytes"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" s\x1b[K\n"), std::string::npos) << run.out;
    // The non-terminal report of the byte count and start address must not appear.
    EXPECT_EQ(run.out.find(" bytes from 0x"), std::string::npos) << run.out;
  }
}

// On an ADuC target the image is linked at 0x80000 and sent with -ADARM and crystal "0". Writing
// and verifying each get their own line, counted in image bytes (88) rather than in UU-encoded
// bytes as on the LPC.
TEST_F(InputFormatsEndToEnd, AducWritingAndVerifyingEachGetALine) {
  std::string log;
  const auto files = BuildArmProgram(dir_, 0x80000, log);
  ASSERT_FALSE(files.empty()) << log;
  auto sim = SimProcess::Start({"--aduc", "--once"});
  ASSERT_TRUE(sim && !sim->Device().empty());
  const TerminalRun run = RunOnTerminal(
      {"-ADARM", "-Verify", files.at("srec_cat.s3"), sim->Device(), "115200", "0"});
  EXPECT_FALSE(sim->Wait().timed_out);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\rWriting 100% 88 of 88 bytes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\rVerifying 100% 88 of 88 bytes"), std::string::npos) << run.out;
  // The plain, non-terminal "Writing N bytes" report is replaced by the progress line.
  EXPECT_EQ(run.out.find("Writing 88 bytes"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace korvane::e2e
