#include "nxp/isp/answer_lines.h"
#include "serial/serial_receive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "nxp/isp/line_end_counter.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "os/posix_system.h"
#include "tests/support/pty_pair.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testing::PtyPair;

// What the target does while the program waits for the port.
struct PeerStep {
  enum class Kind {
    Send,          // the target sends `bytes`; the wait ends with them readable
    Silence,       // nothing comes: the 0.5 s wait times out (instantly here)
    ReadyButEmpty, // the wait reports the port readable, yet no byte is there
    HangUp,        // the target goes away: every later read fails
  };
  Kind kind;
  std::string bytes;
};

PeerStep Send(std::string bytes) { return {PeerStep::Kind::Send, std::move(bytes)}; }
const PeerStep kSilence{PeerStep::Kind::Silence, {}};
const PeerStep kReadyButEmpty{PeerStep::Kind::ReadyButEmpty, {}};
const PeerStep kHangUp{PeerStep::Kind::HangUp, {}};

// The target, scripted at the seam: each wait for the port plays the next
// step on the pty master and returns once the bytes are really readable on
// the slave, so chunk boundaries are exactly the script's. With no step left
// the wait reports what a real one would: ready when bytes are pending,
// otherwise silence without the half second. A step that reports the port
// ready with nothing in it makes the read that follows come back empty at
// once, without the driver's tenth of a second.
class ScriptedTarget : public PosixSystem {
 public:
  explicit ScriptedTarget(PtyPair& pty) : pty_(pty) {}

  void Script(std::vector<PeerStep> steps) { steps_.assign(steps.begin(), steps.end()); }
  int Waits() const { return waits_; }
  std::vector<std::uint32_t> WaitTimeouts() const { return timeouts_; }

  int WaitReadable(int, std::uint32_t timeout_us) override {
    ++waits_;
    timeouts_.push_back(timeout_us);
    if (hung_up_) {
      return 1;
    }
    if (steps_.empty()) {
      return pty_.PendingOnSlave() > 0 ? 1 : 0;
    }
    const PeerStep step = steps_.front();
    steps_.pop_front();
    switch (step.kind) {
      case PeerStep::Kind::Send: {
        const int expected = pty_.PendingOnSlave() + static_cast<int>(step.bytes.size());
        pty_.PeerWrite(step.bytes);
        EXPECT_TRUE(pty_.WaitUntilSlaveHolds(expected)) << "bytes never reached the slave";
        return 1;
      }
      case PeerStep::Kind::Silence:
        return pty_.PendingOnSlave() > 0 ? 1 : 0;
      case PeerStep::Kind::ReadyButEmpty:
        ready_but_empty_ = true;
        return 1;
      case PeerStep::Kind::HangUp:
        pty_.CloseMaster();
        hung_up_ = true;
        return 1;
    }
    return 0;
  }
  void SleepMicroseconds(std::uint32_t) override {}

  // A port reported ready with nothing in it reads as empty at once; the
  // driver would first let its read interval (VTIME) pass.
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    if (std::exchange(ready_but_empty_, false) && pty_.PendingOnSlave() == 0) {
      return 0;
    }
    return PosixSystem::Read(fd, buffer, count);
  }

 private:
  PtyPair& pty_;
  std::deque<PeerStep> steps_;
  int waits_ = 0;
  std::vector<std::uint32_t> timeouts_;
  bool hung_up_ = false;
  bool ready_but_empty_ = false;
};

// An open port on a pty whose target follows a script.
class ReceiveTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  void SetUp() override {
    options_.SerialPortName = pty_.SlavePath().c_str();
    options_.BaudRateText = "115200";
    ASSERT_FALSE(port_.Open(options_).Failed());
  }
  void TearDown() override { port_.Close(); }

  // Each row of a table starts from a fresh stream.
  void ForgetCarriedText() { (void)port_.TakeCarriedText(); }

  struct Answer {
    std::string text;    // the answer's bytes, NUL bytes included
    std::size_t length;  // as reported
    bool terminated;     // NUL right behind the answer
  };

  Answer Receive(std::size_t wanted, std::uint32_t timeout_ms = 5000, std::size_t max = 127) {
    std::vector<char> buffer(max + 1, '#');
    std::size_t length = 99999;
    ReceiveComPort(port_, buffer.data(), max, length, wanted, timeout_ms);
    const std::size_t shown = std::min(length, max);
    return {std::string(buffer.data(), shown), length, length <= max && buffer[length] == '\0'};
  }

  // The carried text as the next call hands it out: a time-out under 100 ms
  // allows one chunk, and a line-end count that is never reached keeps the
  // call from cutting it.
  std::string Carried(std::size_t max = 127) {
    const int waits_before = target_.Waits();
    const Answer carried = Receive(std::numeric_limits<std::size_t>::max(), 0, max);
    if (target_.Waits() != waits_before) {
      return "<read>";  // nothing was carried: the call had to read
    }
    return carried.text;
  }

  PtyPair pty_;
  ScriptedTarget target_{pty_};
  PortOptions options_;
  SerialPort port_{out, target_};

 private:
};

TEST_F(ReceiveTest, LineAnswersAcrossChunksAndCarriedText) {
  struct Row {
    const char* name;
    std::vector<PeerStep> steps;
    std::size_t wanted;
    std::string answer;
    std::string carried;  // "<read>": nothing carried
  };
  const Row kRows[] = {
      {"two lines in one chunk, one wanted: the later line end moves the cut",
       {Send("Synchronized\r\nOK\r\n")}, 1, "Synchronized\r\nOK\r\n", "<read>"},
      {"text behind the wanted line end is carried",
       {Send("0\r\nabc")}, 1, "0\r\n", "abc"},
      {"terminal mode: one chunk, cut behind its last line end",
       {Send("ab\r\ncd")}, 0, "ab\r\n", "cd"},
      {"terminal mode without a line end keeps the whole chunk",
       {Send("abc")}, 0, "abc", "<read>"},
      {"CR followed by any 7-bit byte is a line end",
       {Send("x\ry")}, 1, "x\ry", "<read>"},
      {"answer split over three reads",
       {Send("Synchro"), Send("nized\r"), Send("\nOK\r\n")}, 2, "Synchronized\r\nOK\r\n", "<read>"},
      {"CR at the end of a chunk pairs with the next chunk",
       {Send("A\r"), Send("\n")}, 1, "A\r\n", "<read>"},
      {"a run of CR counts once",
       {Send("a\r\r\r\nb"), Send("\r\n")}, 2, "a\r\r\r\nb\r\n", "<read>"},
      {"a run of CR counts once, the rest is carried",
       {Send("a\r\r\r\nb")}, 1, "a\r\r\r\n", "b"},
      {"a bare LF never counts: the call ends in silence",
       {Send("abc\n"), kSilence}, 1, "abc\n", "<read>"},
      {"a high byte ends the call after its chunk and stays in the answer",
       {Send("ab\x85""cd"), Send("never read\r\n")}, 5, "ab\x85""cd", "<read>"},
      {"CR before a high byte is no line end",
       {Send("a\r\x90"), Send("\r\n")}, 1, "a\r\x90", "<read>"},
      {"NUL bytes behind the cut are carried with the rest",
       {Send("OK\r\n\0ab\0c"s)}, 1, "OK\r\n", "\0ab\0c"s},
      {"silence: an empty answer",
       {kSilence}, 2, "", "<read>"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ForgetCarriedText();
    target_.Script(row.steps);
    const Answer answer = Receive(row.wanted);
    EXPECT_EQ(answer.text, row.answer);
    EXPECT_EQ(answer.length, row.answer.size());
    EXPECT_TRUE(answer.terminated);
    EXPECT_EQ(Carried(), row.carried);
    tcflush(port_.Descriptor(), TCIFLUSH);  // bytes a row left unread
  }
}

TEST_F(ReceiveTest, CarriedTextComesFirstAndTheCallGoesOnReading) {
  target_.Script({Send("0\r\nabc"), Send("def\r\n")});
  EXPECT_EQ(Receive(1).text, "0\r\n");
  const int waits_before = target_.Waits();
  EXPECT_EQ(Receive(1).text, "abcdef\r\n");
  EXPECT_EQ(target_.Waits(), waits_before + 1);
}

TEST_F(ReceiveTest, ClearingThePortBuffersKeepsTheCarriedText) {
  target_.Script({Send("0\r\nabc")});
  EXPECT_EQ(Receive(1).text, "0\r\n");
  pty_.PeerWrite("stale");
  ASSERT_TRUE(pty_.WaitUntilSlaveHolds(5));
  port_.ClearBuffers();
  EXPECT_EQ(pty_.PendingOnSlave(), 0);
  EXPECT_EQ(Carried(), "abc");
}

TEST_F(ReceiveTest, ClearingThePortBuffersLeavesTheSettingsAsTheyAre) {
  const termios before = pty_.SlaveSettings();
  port_.ClearBuffers();
  const termios after = pty_.SlaveSettings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

TEST_F(ReceiveTest, CarriedTextLongerThanTheRoomLeftIsHandedOutInPieces) {
  // The NXP synchronisation reads into the rest of a partly filled buffer.
  target_.Script({Send("0\r\nabcdefghij\r"), Send("\nxy")});
  EXPECT_EQ(Receive(1).text, "0\r\n");
  const int waits_before = target_.Waits();
  const Answer first = Receive(1, 5000, 5);
  EXPECT_EQ(first.text, "abcde");
  EXPECT_EQ(first.length, 5U);
  EXPECT_TRUE(first.terminated);
  EXPECT_EQ(Receive(1, 5000, 4).text, "fghi");
  EXPECT_EQ(target_.Waits(), waits_before);
  // The carried CR still pairs with the first byte read behind it.
  EXPECT_EQ(Receive(1).text, "j\r\n");
  EXPECT_EQ(Carried(), "xy");
}

TEST_F(ReceiveTest, AnswerThatFillsTheMaximumEndsWithANulAtTheEnd) {
  const std::string filler(100, 'a');
  const std::string rest(40, 'b');
  target_.Script({Send(filler), Send(rest)});
  const Answer answer = Receive(2);
  EXPECT_EQ(answer.length, 127U);
  EXPECT_EQ(answer.text, filler + rest.substr(0, 27));
  EXPECT_TRUE(answer.terminated);
  // The 13 bytes the answer had no room for are still in the port.
  EXPECT_EQ(Carried(), "<read>");
}

TEST_F(ReceiveTest, EveryWaitLastsHalfASecond) {
  target_.Script({Send("a"), Send("b\r\n")});
  Receive(1);
  for (const std::uint32_t timeout : target_.WaitTimeouts()) {
    EXPECT_EQ(timeout, 500000U);
  }
  EXPECT_EQ(target_.Waits(), 2);
}

TEST_F(ReceiveTest, ReadsThatDeliverNothingSpendTheBudgetOfTheTimeOut) {
  struct Row {
    const char* name;
    std::uint32_t timeout_ms;
    std::string answer;
    int waits;
  };
  // Two empty reads, then the answer: 300 ms allows three reads, 200 ms two.
  const Row kRows[] = {
      {"budget left for the answer", 300, "ok\r\n", 3},
      {"budget spent before it", 200, "", 2},
      {"below 100 ms: one read only", 99, "", 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ForgetCarriedText();
    tcflush(port_.Descriptor(), TCIFLUSH);
    target_.Script({kReadyButEmpty, kReadyButEmpty, Send("ok\r\n")});
    const int waits_before = target_.Waits();
    EXPECT_EQ(Receive(1, row.timeout_ms).text, row.answer);
    EXPECT_EQ(target_.Waits() - waits_before, row.waits);
    target_.Script({});
  }
}

TEST_F(ReceiveTest, FailedReadsAfterAHangUpCountAsEmptyAndTheCallEnds) {
  target_.Script({Send("par"), kHangUp});
  const Answer answer = Receive(1, 1000);
  EXPECT_EQ(answer.text, "par");
  EXPECT_EQ(answer.length, 3U);
  EXPECT_TRUE(answer.terminated);
  // One read with data, then the one that shows the hang-up: the port has
  // gone away, and nothing more is waited for.
  EXPECT_EQ(target_.Waits(), 2);
  EXPECT_TRUE(port_.Gone());

  std::uint8_t block[8];
  EXPECT_FALSE(ReceiveComPortBlockComplete(out, port_, block, sizeof block, 500));
}

TEST_F(ReceiveTest, ExactSizeReads) {
  struct Row {
    const char* name;
    std::vector<PeerStep> steps;
    std::size_t size;
    bool complete;
    std::string received;
  };
  const Row kRows[] = {
      {"identification in two pieces", {Send("ADuC7026   "), Send("62I  V2.0 \r\n")}, 23, true,
       "ADuC7026   62I  V2.0 \r\n"},
      {"short answer then silence", {Send("0123456789"), kSilence}, 24, false, "0123456789"},
      {"nothing at all", {kSilence}, 1, false, ""},
      {"more than wanted: the rest stays in the port", {Send("\x06\x07\x06")}, 1, true, "\x06"},
      {"binary bytes pass untouched", {Send("\r\x00\x80\xFF\x11\x13"s)}, 6, true, "\r\x00\x80\xFF\x11\x13"s},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    tcflush(port_.Descriptor(), TCIFLUSH);
    target_.Script(row.steps);
    std::string block(row.size, '#');
    EXPECT_EQ(ReceiveComPortBlockComplete(out, port_, block.data(), row.size, 5000), row.complete);
    EXPECT_EQ(block.substr(0, row.received.size()), row.received);
    EXPECT_EQ(block.substr(row.received.size()), std::string(row.size - row.received.size(), '#'));
  }
}

TEST_F(ReceiveTest, ExactSizeReadLeavesTheCarriedTextAlone) {
  target_.Script({Send("0\r\nabc"), Send("\x06")});
  Receive(1);
  std::uint8_t acknowledge = 0;
  EXPECT_TRUE(ReceiveComPortBlockComplete(out, port_, &acknowledge, 1, 500));
  EXPECT_EQ(acknowledge, 0x06);
  EXPECT_EQ(Carried(), "abc");
}

TEST_F(ReceiveTest, TracesShowReadsAtLevel5AndAnswersAtLevel3) {
  struct Row {
    int level;
    const char* output;
  };
  const Row kRows[] = {
      {2, ""},
      {3, "Answer(Length=4): 'OK(0D)(0A)'\n"},
      {5, "Read(Length=6): 'OK(0D)(0A)x(80)'\nAnswer(Length=4): 'OK(0D)(0A)'\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.level);
    ForgetCarriedText();
    target_.Script({Send("OK\r\nx\x80")});
    out.SetLevel(row.level);
    ::testing::internal::CaptureStdout();
    Receive(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.output);
  }

  ForgetCarriedText();
  target_.Script({kSilence});
  out.SetLevel(5);
  ::testing::internal::CaptureStdout();
  Receive(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read(Length=0): ''\nAnswer(Length=0): ''\n");

  target_.Script({Send("ab")});
  ::testing::internal::CaptureStdout();
  std::uint8_t block[2];
  ReceiveComPortBlockComplete(out, port_, block, 2, 100);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read(Length=2): 'ab'\nAnswer(Length=2): 'ab'\n");
}

// The ISP handshake with a target that answers on its own thread, through
// the real half-second waits.
TEST(ReceiveWithLiveTargetTest, SynchronisationExchange) {
  korvane::Output out;
  PtyPair pty;
  PortOptions options;
  options.SerialPortName = pty.SlavePath().c_str();
  options.BaudRateText = "115200";
  PosixSystem system;
  SerialPort port{out, system};
  ASSERT_FALSE(port.Open(options).Failed());

  std::thread target([&] {
    if (pty.PeerRead(1) == "?") {
      pty.PeerWrite("Synchro");
      pty.PeerWrite("nized\r\n");
    }
    if (pty.PeerRead(14) == "Synchronized\r\n") {
      pty.PeerWrite("Synchronized\r\nOK\r\n");
    }
  });
  char answer[128];
  std::size_t length = 0;
  SendComPort(port, "?");
  ReceiveComPort(port, answer, 127, length, 1, 100);
  EXPECT_EQ(std::string(answer, length), "Synchronized\r\n");
  SendComPort(port, "Synchronized\r\n");
  ReceiveComPort(port, answer, 127, length, 2, 1000);
  EXPECT_EQ(std::string(answer, length), "Synchronized\r\nOK\r\n");
  target.join();
}

TEST(LineEndCounterTest, CountsAndCutsAcrossChunks) {
  struct Row {
    const char* name;
    std::vector<std::string> chunks;
    std::size_t wanted;
    std::size_t count;
    std::optional<std::size_t> cut;
    bool high_byte_in_last;
  };
  const Row kRows[] = {
      {"CR LF", {"ab\r\n"}, 1, 1, 4, false},
      {"LF CR is one line end after the CR", {"\n\rx"}, 1, 1, 3, false},
      {"CR split from LF", {"ab\r", "\ncd"}, 1, 1, 4, false},
      {"wanted not reached: no cut", {"a\r\nb\r\n"}, 3, 2, std::nullopt, false},
      {"wanted 0 cuts at every line end", {"a\r\nb\r\nc"}, 0, 2, 6, false},
      {"high byte clears a pending CR", {"a\r", "\xC0\n"}, 1, 0, std::nullopt, true},
      {"high byte flag is per chunk", {"\xC0", "a\r\n"}, 1, 1, 4, false},
      {"NUL after CR counts", {std::string("\r\0", 2)}, 1, 1, 2, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    LineEndCounter counter(row.wanted);
    std::size_t offset = 0;
    bool high = false;
    for (const std::string& chunk : row.chunks) {
      high = counter
                 .Scan(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()),
                       offset)
                 .HighByte;
      offset += chunk.size();
    }
    EXPECT_EQ(counter.Count(), row.count);
    EXPECT_EQ(counter.CutPoint(), row.cut);
    EXPECT_EQ(high, row.high_byte_in_last);
  }
}

}  // namespace
}  // namespace korvane
