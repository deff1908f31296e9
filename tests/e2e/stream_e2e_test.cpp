// Streamed downloads (-stream) and rates without a termios constant: the
// built korvane against korvane-sim, with the boot ROM's echo off, its
// receive FIFO and flow control, and the faults that must never let a run
// end with status 0 unless the target accepted the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

// The code bytes of the images this file downloads.
constexpr CodeBytes kCodeBytes{29, 7};

bool FlashHolds(const SimResults& results, const std::vector<std::uint8_t>& image) {
  const std::vector<std::uint8_t> expected = WithVectorChecksum(image);
  return results.flash.size() >= expected.size() &&
         std::equal(expected.begin(), expected.end(), results.flash.begin());
}

bool HasLineStarting(const std::vector<std::string>& lines, std::string_view start) {
  return std::any_of(lines.begin(), lines.end(),
                     [start](const std::string& line) { return line.starts_with(start); });
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Download {
  ProcessResult korvane;
  ProcessResult sim;
  SimResults results;
};

// korvane-sim (ending with the session) and korvane on a raw binary image.
Download RunStreamed(std::vector<std::string> sim_arguments, std::vector<std::string> options,
                     const std::vector<std::uint8_t>& image, const std::string& baud = "115200") {
  ScopedTempDir dir;
  const std::string file = dir.File("image.bin");
  std::FILE* out = std::fopen(file.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  if (out != nullptr) {
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
  }
  sim_arguments.push_back("--once");
  auto sim = SimProcess::Start(sim_arguments);
  Download run;
  if (!sim || sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
    return run;
  }
  options.insert(options.end(), {"-bin", file, sim->Device(), baud, "12000"});
  run.korvane = RunKorvane(options, milliseconds(120000));
  run.sim = sim->Wait(milliseconds(20000));
  run.results = sim->Results();
  return run;
}

struct PartCase {
  const char* name;
  const char* part;
  std::size_t length;
  bool raw;  // LPC8xx: binary data, no checksum lines, no flow control
};

void PrintTo(const PartCase& test_case, std::ostream* out) { *out << test_case.name; }

const PartCase kParts[] = {
    {"Lpc1768", "LPC1768", 70000, false},
    {"Lpc812", "LPC812M101FDH20", 10000, true},
    {"Lpc4337TwoBank", "LPC4337", 70000, false},
};

class StreamByPart : public ::testing::TestWithParam<PartCase> {};

// The echo goes off once, before the first erase; the data arrives without
// a single echo, and the verified flash holds the image.
TEST_P(StreamByPart, VerifiedStreamedDownloadLeavesTheImageInFlash) {
  const PartCase& part = GetParam();
  const std::vector<std::uint8_t> image = Code(part.length, kCodeBytes);
  const Download run =
      RunStreamed({"--part=" + std::string(part.part)}, {"-stream", "-Verify"}, image);
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_NE(run.korvane.out.find("Download Finished and Verified correct"), std::string::npos)
      << run.korvane.out;
  EXPECT_TRUE(FlashHolds(run.results, image)) << "flash differs from the image";

  const std::vector<std::string> commands = run.results.Lines("cmd");
  ASSERT_FALSE(commands.empty());
  const auto echo_off = std::find(commands.begin(), commands.end(), "0 A 0");
  ASSERT_NE(echo_off, commands.end()) << "no echo-off command";
  const auto first_erase = std::find_if(commands.begin(), commands.end(),
                                        [](const std::string& c) { return c.starts_with("0 E "); });
  EXPECT_LT(echo_off, first_erase) << "echo turned off after the first erase";
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "0 A 0"), 1);
  for (const std::string& data : run.results.Lines("data")) {
    SCOPED_TRACE(data);
    EXPECT_EQ(data.find("resends=0") != std::string::npos || part.raw, true);
  }
  EXPECT_EQ(run.results.Count("violation"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Parts, StreamByPart, ::testing::ValuesIn(kParts),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Faults of the line and the ROM under streaming. korvane sends a write's
// groups back to back; a group the ROM does not accept puts the rest out of
// step, so the write is aborted (ESC) and the rest written again group by
// group, each group tried three times in all, and the download completes. A
// group refused every time, answers out of place every time or bytes lost
// to a host that ignores XOFF end the run with the write's failure, never
// with 0.
TEST(StreamFaults, RecoveredOrFailedButNeverAcceptedWithoutTheData) {
  struct Row {
    const char* name;
    std::vector<std::string> sim;
    std::vector<std::string> korvane;
    int status;           // expected exit status
    int aborts;           // writes the ROM saw aborted with ESC in their data; -1: unchecked
    const char* data;     // a data line of the transcript; nullptr: none checked
    const char* message;  // in korvane's output; nullptr: none checked
  };
  const Row kRows[] = {
      {"two RESENDs", {"--resend=2"}, {}, 0, 1, nullptr, nullptr},
      {"a spoilt data line", {"--corrupt-line=5"}, {}, 0, 1, nullptr, nullptr},
      {"a spoilt line in the last group", {"--corrupt-line=90"}, {}, 0, 1, nullptr, nullptr},
      {"a group refused every time",
       {"--resend=100"},
       {},
       7,
       1,
       nullptr,
       "Error on writing block_CRC (1)\n"},
      // The first group (900 bytes) stays; only the rest is written again.
      // The ROM itself had taken the whole write: ESC finds it between
      // commands.
      {"an answer out of place once",
       {"--replace=checksum:OK?\\r\\n:2"},
       {},
       0,
       0,
       "0x10000584 3240 lines=72",
       nullptr},
      {"an answer out of place every time",
       {"--replace=checksum:OK?\\r\\n"},
       {},
       7,
       0,
       nullptr,
       "Unexpected answer to a streamed data block: \"OK?\"\n"},
      {"a ROM that needs XOFF", {"--line-speed", "--xoff-at=115200"}, {}, 0, 0, nullptr, nullptr},
      {"a ROM that needs XOFF, ignored",
       {"--line-speed", "--xoff-at=115200", "--host-ignores-xoff"},
       {},
       7,
       -1,
       nullptr,
       "Error on writing block_CRC (1)\n"},
      {"half duplex", {"--half-duplex"}, {"-halfduplex"}, 0, 0, nullptr, nullptr},
  };
  const std::vector<std::uint8_t> image = Code(9000, kCodeBytes);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> options = {"-stream", "-Verify"};
    options.insert(options.end(), row.korvane.begin(), row.korvane.end());
    std::vector<std::string> sim = {"--part=LPC1768"};
    sim.insert(sim.end(), row.sim.begin(), row.sim.end());
    const Download run = RunStreamed(sim, options, image);
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    if (row.message != nullptr) {
      EXPECT_NE(run.korvane.out.find(row.message), std::string::npos) << run.korvane.out;
    }
    if (row.status == 0) {
      EXPECT_TRUE(FlashHolds(run.results, image)) << "flash differs from the image";
    } else {
      EXPECT_FALSE(HasLineStarting(run.results.transcript, "session 1 end valid=1"));
      EXPECT_EQ(run.results.Count("go"), 0U);
    }
    if (row.aborts >= 0) {
      EXPECT_EQ(run.results.Count("abort"), static_cast<std::size_t>(row.aborts))
          << Joined(run.results.transcript);
    }
    if (row.data != nullptr) {
      EXPECT_TRUE(HasLineStarting(run.results.transcript, std::string("data ") + row.data))
          << Joined(run.results.transcript);
    }
  }
}

// At 9600 baud a group of 20 lines takes 1.3 s on the wire before its "OK",
// longer than korvane's half-second wait for the port: the answer is
// awaited as long as the data takes, with and without a refused group.
TEST(StreamFaults, AnswersSlowerThanOnePortWaitAreAwaited) {
  const std::vector<std::uint8_t> image = Code(500, kCodeBytes);
  for (const char* fault : {"--resend=0", "--corrupt-line=3"}) {
    SCOPED_TRACE(fault);
    const Download run =
        RunStreamed({"--part=LPC1768", "--line-speed", fault}, {"-stream"}, image, "9600");
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_TRUE(FlashHolds(run.results, image)) << "flash differs from the image";
  }
}

// The ROM's FIFO fills while it works on a line: it says XOFF, korvane's
// output pauses, and not a byte is lost; a host that keeps sending loses
// bytes.
TEST(StreamFlowControl, XoffPausesKorvaneAndALineWithoutItLosesBytes) {
  const std::vector<std::uint8_t> image = Code(9000, kCodeBytes);
  const Download honoured = RunStreamed({"--line-speed", "--xoff-at=115200"}, {"-stream"}, image);
  EXPECT_EQ(honoured.korvane.exit_status, 0) << honoured.korvane.out;
  const std::vector<std::string> flow = honoured.results.Lines("flow");
  ASSERT_EQ(flow.size(), 1U);
  EXPECT_NE(flow.front().find(" lost=0"), std::string::npos) << flow.front();
  EXPECT_EQ(flow.front().find("xoff=0 "), std::string::npos) << "the ROM never needed XOFF";

  const Download ignored =
      RunStreamed({"--line-speed", "--xoff-at=115200", "--host-ignores-xoff"}, {"-stream"}, image);
  EXPECT_NE(ignored.korvane.exit_status, 0);
  const std::vector<std::string> lost = ignored.results.Lines("flow");
  ASSERT_EQ(lost.size(), 1U);
  EXPECT_EQ(lost.front().find(" lost=0"), std::string::npos) << lost.front();
}

// A rate without a termios constant is set through the kernel's termios2
// ioctls, which user-mode emulation (the cross-built korvane run through
// KORVANE_E2E_WRAPPER) does not pass on: it answers ENOSYS there. Nor does
// it carry every rate constant to the host: 921600 does not reach the
// pseudo-terminal. Under emulation only 460800 is checked.
bool UnderUserModeEmulation() { return std::getenv("KORVANE_E2E_WRAPPER") != nullptr; }

// Rates with and without a termios constant reach the target as set, and a
// streamed download at them completes.
TEST(AnyBaudRate, RatesWithAndWithoutAConstantReachTheSimulator) {
  const std::vector<std::uint8_t> image = Code(5000, kCodeBytes);
  struct Rate {
    const char* baud;
    bool reaches_through_emulation;
  };
  for (const Rate rate : {Rate{"460800", true}, Rate{"250000", false}, Rate{"921600", false},
                          Rate{"1234567", false}}) {
    if (!rate.reaches_through_emulation && UnderUserModeEmulation()) continue;
    const char* baud = rate.baud;
    SCOPED_TRACE(baud);
    const Download run = RunStreamed({"--line-speed"}, {"-stream", "-Verify"}, image, baud);
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_TRUE(FlashHolds(run.results, image));
    EXPECT_EQ(run.results.Lines("line"), std::vector<std::string>{"baud=" + std::string(baud)});
  }
}

// Without -stream the echo stays on and the wire carries what it always did.
TEST(AnyBaudRate, PlainDownloadAt250000KeepsTheEcho) {
  if (UnderUserModeEmulation()) GTEST_SKIP() << "termios2 ioctls do not pass user-mode emulation";
  const std::vector<std::uint8_t> image = Code(5000, kCodeBytes);
  const Download run = RunStreamed({"--line-speed"}, {}, image, "250000");
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_TRUE(FlashHolds(run.results, image));
  EXPECT_EQ(run.results.Lines("line"), std::vector<std::string>{"baud=250000"});
  const std::vector<std::string> commands = run.results.Lines("cmd");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "0 A 0"), 0);
}

}  // namespace
}  // namespace korvane::e2e
