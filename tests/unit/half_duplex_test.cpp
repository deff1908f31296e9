// "-halfduplex" over a real pseudo-terminal: the target side plays a
// one-wire line that reflects every byte the program sends, then answers.
#include "serial/half_duplex.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "os/system_interface.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/operations/lpc_launch.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "nxp/isp/answer_lines.h"
#include "serial/serial_receive.h"
#include "os/posix_system.h"
#include "tests/support/pty_pair.h"
#include "tests/unit/result_printer.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testing::PtyPair;

// What the line does at one wait of the program for the port.
struct LineStep {
  // Reads this many bytes the program sent (0: none), passes them through
  // `reflect` back onto the line, then the target sends `answer`.
  std::size_t heard = 0;
  std::function<std::string(std::string)> reflect;
  std::string answer;
};

std::string AsSent(std::string bytes) { return bytes; }

// The one-wire line, scripted at the wait seam: each wait for the port plays
// the next step and returns once its bytes are readable, so every chunk
// boundary is the script's. With no step left a wait reports what is
// pending, without the half second. Pauses and the clock cost nothing.
class OneWireLine : public PosixSystem {
 public:
  explicit OneWireLine(PtyPair& pty) : pty_(pty) {}

  void Script(std::vector<LineStep> steps) { steps_.assign(steps.begin(), steps.end()); }
  [[nodiscard]] int Waits() const { return waits_; }
  // Everything the target heard, in order.
  [[nodiscard]] const std::string& Heard() const { return heard_; }
  [[nodiscard]] bool ScriptDone() const { return steps_.empty(); }

  int WaitReadable(int, std::uint32_t) override {
    ++waits_;
    if (!steps_.empty()) {
      const LineStep step = steps_.front();
      steps_.pop_front();
      std::string reflection;
      if (step.heard > 0) {
        const std::string heard = pty_.PeerRead(step.heard);
        EXPECT_EQ(heard.size(), step.heard) << "the program sent less than the script expects";
        heard_ += heard;
        reflection = step.reflect ? step.reflect(heard) : heard;
      }
      Put(reflection + step.answer);
    }
    return pty_.PendingOnSlave() > 0 ? 1 : 0;
  }
  void SleepMicroseconds(std::uint32_t) override {}
  std::chrono::nanoseconds MonotonicNow() override { return {}; }

  // The target sends on its own, outside any wait.
  void Put(const std::string& bytes) {
    if (bytes.empty()) {
      return;
    }
    const int expected = pty_.PendingOnSlave() + static_cast<int>(bytes.size());
    pty_.PeerWrite(bytes);
    EXPECT_TRUE(pty_.WaitUntilSlaveHolds(expected)) << "bytes never reached the slave";
  }

 private:
  PtyPair& pty_;
  std::deque<LineStep> steps_;
  int waits_ = 0;
  std::string heard_;
};

// The whole block comes back as sent, then the target answers.
LineStep Reflected(std::size_t count, std::string answer = {}) {
  return {count, AsSent, std::move(answer)};
}

class HalfDuplexTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  void SetUp() override {
    out.SetLevel(1);
    options_.SerialPortName = pty_.SlavePath().c_str();
    options_.BaudRateText = "115200";
    options_.HalfDuplex = true;
    ASSERT_FALSE(port_.Open(options_).Failed());
  }
  void TearDown() override { port_.Close(); }

  std::string Receive(std::size_t wanted_line_ends) {
    std::vector<char> buffer(128, '#');
    std::size_t length = 0;
    ReceiveComPort(port_, buffer.data(), 127, length, wanted_line_ends, 5000);
    return std::string(buffer.data(), length);
  }

  // ReceiveComPortBlockComplete: the bytes, or "<short:...>" when they did
  // not all come.
  std::string ReceiveExactly(std::size_t size) {
    std::string block(size, '#');
    const bool complete = ReceiveComPortBlockComplete(out, port_, block.data(), size, 5000);
    return complete ? block : "<short:" + block + ">";
  }

  PtyPair pty_;
  OneWireLine line_{pty_};
  PortOptions options_;
  SerialPort port_{out, line_};

 private:
};

TEST_F(HalfDuplexTest, EveryStepSeesOnlyTheTargetsBytes) {
  // An ISP command: the reflection, then the boot ROM's echo and answer.
  line_.Script({Reflected(3, "J\r\n0\r\n637615927\r\n")});
  SendComPort(port_, "J\r\n");
  EXPECT_EQ(Receive(3), "J\r\n0\r\n637615927\r\n");

  // A binary packet with every kind of byte: the reflection comes in two
  // pieces, the acknowledgement right behind the second.
  const std::string packet = "\x07\x0E\x06\x45\x00\x00\x0D\x0A\x13\x11\xFF\xB5"s;
  line_.Script({Reflected(5), Reflected(packet.size() - 5, "\x06")});
  SendComPortBlock(port_, packet.data(), packet.size());
  EXPECT_EQ(ReceiveExactly(1), "\x06");

  EXPECT_EQ(line_.Heard(), "J\r\n" + packet);
  EXPECT_TRUE(line_.ScriptDone());
}

TEST_F(HalfDuplexTest, TargetBytesAlreadyWaitingStayAheadOfTheAnswer) {
  // "abc" is carried behind the line end the first read wanted, and "def"
  // has arrived unread when the next command goes out: on one wire both
  // came before the reflection, and both still come before the answer.
  line_.Script({{0, nullptr, "0\r\nabc"}});
  EXPECT_EQ(Receive(1), "0\r\n");
  line_.Put("def");
  line_.Script({Reflected(3, "K\r\n0\r\n")});
  SendComPort(port_, "K\r\n");
  EXPECT_EQ(Receive(2), "abcdefK\r\n0\r\n");

  // Exact-size reads take waiting bytes first as well.
  line_.Put("\x07");
  line_.Script({Reflected(1, "\x06")});
  SendComPortBlock(port_, "\x08", 1);
  EXPECT_EQ(ReceiveExactly(2), "\x07\x06");
}

TEST_F(HalfDuplexTest, ClearingTheBuffersDropsWaitingBytesTooButNotCarriedText) {
  line_.Script({{0, nullptr, "0\r\nabc"}});
  EXPECT_EQ(Receive(1), "0\r\n");
  line_.Put("\x15");  // a late refusal of an earlier packet
  line_.Script({Reflected(1)});
  SendComPortBlock(port_, "\x08", 1);
  port_.ClearBuffers();
  line_.Put("\x06");
  EXPECT_EQ(ReceiveExactly(1), "\x06");
  EXPECT_EQ(Receive(0), "abc");
}

TEST_F(HalfDuplexTest, ASpoiltReflectionFailsTheStepAndLeavesTheLineClean) {
  struct Row {
    const char* name;
    LineStep step;
    std::vector<LineStep> more;  // what else the line brings for this block
    const char* message;
  };
  const auto drop_last = [](std::string heard) {
    heard.pop_back();
    return heard;
  };
  const auto alter_second = [](std::string heard) {
    heard[1] = 'x';
    return heard;
  };
  const Row kRows[] = {
      {"nothing comes back", {3, [](std::string) { return ""s; }, ""}, {},
       "Half-duplex line fault: 0 of 3 bytes sent came back\n"},
      {"a byte is lost, the target is silent", {3, drop_last, ""}, {},
       "Half-duplex line fault: 2 of 3 bytes sent came back\n"},
      {"a byte is lost and the answer fills its place", {3, drop_last, "K\r\n0\r\n"}, {},
       "Half-duplex line fault: byte 3 of 3 sent came back as 0x4B, not 0x0A\n"},
      {"a byte is altered", {3, alter_second, "K\r\n0\r\n"}, {{0, nullptr, "more\r\n"}},
       "Half-duplex line fault: byte 2 of 3 sent came back as 0x78, not 0x0D\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<LineStep> steps = {row.step};
    steps.insert(steps.end(), row.more.begin(), row.more.end());
    line_.Script(steps);
    ::testing::internal::CaptureStdout();
    SendComPort(port_, "K\r\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.message);
    EXPECT_TRUE(line_.ScriptDone());  // the rest of the exchange was taken off the line

    // The step sees no answer, at once.
    const int waits_before = line_.Waits();
    EXPECT_EQ(Receive(2), "");
    EXPECT_EQ(line_.Waits(), waits_before);

    // The next exchange is clean again.
    line_.Script({Reflected(3, "K\r\n0\r\n")});
    SendComPort(port_, "K\r\n");
    EXPECT_EQ(Receive(2), "K\r\n0\r\n");
  }
}

TEST_F(HalfDuplexTest, ASpoiltReflectionFailsAnExactSizeReadAndKeepsCarriedText) {
  line_.Script({{0, nullptr, "0\r\nabc"}});
  EXPECT_EQ(Receive(1), "0\r\n");
  line_.Script({{1, [](std::string) { return "\x09"s; }, "\x06"}});
  ::testing::internal::CaptureStdout();
  SendComPortBlock(port_, "\x08", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Half-duplex line fault: byte 1 of 1 sent came back as 0x09, not 0x08\n");
  EXPECT_EQ(ReceiveExactly(1), "<short:#>");
  EXPECT_EQ(Receive(0), "abc");
}

TEST_F(HalfDuplexTest, ReflectionTraceAtLevel5Only) {
  for (const int level : {4, 5}) {
    SCOPED_TRACE(level);
    out.SetLevel(level);
    line_.Script({Reflected(3)});
    ::testing::internal::CaptureStdout();
    SendComPort(port_, "K\r\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              level == 5 ? "Sending 'K(0D)(0A)'\nReflected(Length=3): 'K(0D)(0A)'\n"
                         : "Sending 'K(0D)(0A)'\n");
  }
}

TEST_F(HalfDuplexTest, WithoutTheOptionNothingIsReadBack) {
  port_.Close();
  options_.HalfDuplex = false;
  ASSERT_FALSE(port_.Open(options_).Failed());
  SendComPort(port_, "J\r\n");
  EXPECT_EQ(line_.Waits(), 0);
  EXPECT_EQ(pty_.PeerRead(3), "J\r\n");
  // A line that does reflect is then heard as it is.
  line_.Put("J\r\nJ\r\n0\r\n");
  EXPECT_EQ(Receive(3), "J\r\nJ\r\n0\r\n");
}

TEST_F(HalfDuplexTest, AnEmptyBlockWaitsForNothing) {
  SendComPortBlock(port_, "", 0);
  EXPECT_EQ(line_.Waits(), 0);
}

// Code started in RAM answers nothing the boot ROM would, so the only sign
// that "G" may not have arrived whole is its reflection.
TEST_F(HalfDuplexTest, StartingCodeInRamFailsOnASpoiltReflection) {
  out.SetLevel(2);
  Image image;
  image.StartAddress = 0x10000400;
  const DownloadOptions options;
  TargetLines lines{line_, TargetLineOptions{}};
  RunFacts facts;
  LpcDownload download(options, image, port_, lines, facts);
  download.Part = *SearchLpcPartById(0x26013F37);
  DownloadPlan plan;
  plan.Part = download.Part;
  plan.RamResident = true;
  plan.StartAddress = image.StartAddress;
  const std::string go = GoCommand(download.Part.Variant, image.StartAddress);
  ASSERT_EQ(go, "G 268436480 T\r\n");
  const std::string launching = "Download Finished... taking 0 seconds\nNow launching the brand new code\n";

  line_.Script({Reflected(go.size())});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(StartNewCode(plan, download), Result::Success());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), launching);

  line_.Script({{go.size(), [](std::string heard) { return heard.substr(0, 5); }, ""}});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(StartNewCode(plan, download), Result::Refused(Step::Go, kNoResultCode));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            launching + "Half-duplex line fault: 5 of 15 bytes sent came back\n"
                        "Failed to run the new downloaded code: ");
  EXPECT_EQ(line_.Heard(), go + go);
}

}  // namespace
}  // namespace korvane
