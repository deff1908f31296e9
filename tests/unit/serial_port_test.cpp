#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "serial/tty_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "base/debug_output.h"
#include "base/decimal_text.h"
#include "base/status.h"
#include "os/write_all.h"
#include "serial/arbitrary_baud.h"
#include "serial/baud_rate.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/unit/fake_system.h"
#include "tests/unit/switched_system.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane {
namespace {

using testing::ScopedTempDir;

using testing::ChildResult;
using testing::PtyPair;
using testing::RecordingSystem;
using testing::RunInChild;

// A port aimed at the slave of a fresh pseudo-terminal.
class OpenPortTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  void SetUp() override {
    options_.SerialPortName = pty_.SlavePath().c_str();
    options_.BaudRateText = "115200";
  }
  void TearDown() override {
    system_.Reset();  // a case's recording system is gone by now
    if (port_.IsOpen()) {
      port_.Close();
    }
  }

  PtyPair pty_;
  PortOptions options_;
  // What the port calls: the real system, unless a case puts a recording
  // one behind it.
  testing::SwitchedSystem system_;
  SerialPort port_{out, system_};

 private:
};

TEST_F(OpenPortTest, AppliesRawEightBitSettingsWithInputFlowControlOnly) {
  ASSERT_FALSE(port_.Open(options_).Failed());

  const termios applied = pty_.SlaveSettings();
  EXPECT_EQ(applied.c_iflag, static_cast<tcflag_t>(IGNPAR | IXOFF));
  EXPECT_EQ(applied.c_iflag, 0x1004U);
  EXPECT_EQ(applied.c_oflag, 0U);
  EXPECT_EQ(applied.c_cflag, static_cast<tcflag_t>(B115200 | CS8 | CREAD | CLOCAL));
  EXPECT_EQ(applied.c_lflag, 0U);
  EXPECT_EQ(applied.c_line, 0);
  EXPECT_EQ(cfgetispeed(&applied), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetospeed(&applied), static_cast<speed_t>(B115200));
  // The kernel's input flow control sends VSTOP and VSTART: XOFF and XON,
  // never NUL bytes slipped into a command or a write's data.
  for (std::size_t i = 0; i < NCCS; ++i) {
    SCOPED_TRACE("control character " + std::to_string(i));
    const cc_t expected = i == VTIME ? 1 : i == VSTART ? 0x11 : i == VSTOP ? 0x13 : 0;
    EXPECT_EQ(applied.c_cc[i], expected);
  }
}

// Rates with a termios constant and rates without one: the port reads back
// the rate asked for (a pseudo-terminal takes any), the constant where one
// exists, the kernel's arbitrary-rate encoding otherwise.
TEST_F(OpenPortTest, AnyRateFrom300To4000000IsSetAndReadBack) {
  struct Row {
    const char* text;
    long rate;
    bool constant;  // set by its termios constant
  };
  constexpr Row kRows[] = {
      {"300", 300, true},          {"460800", 460800, true},   {"921600", 921600, true},
      {"4000000", 4000000, true},  {"250000", 250000, false},  {"1234567", 1234567, false},
      {"301", 301, false},         {"3999999", 3999999, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    options_.BaudRateText = row.text;
    ASSERT_FALSE(port_.Open(options_).Failed());
    EXPECT_EQ(port_.Baud(), row.rate);
    EXPECT_EQ(ReadActualBaud(system_, port_.Descriptor()), row.rate);
    const termios applied = pty_.SlaveSettings();
    // The C library names the kernel's arbitrary-rate code (BOTHER) CBAUDEX.
    EXPECT_EQ(cfgetospeed(&applied) == static_cast<speed_t>(CBAUDEX), !row.constant);
    // The rest of the settings as at any rate: raw 8N1, receiver on.
    EXPECT_EQ(applied.c_cflag & ~static_cast<tcflag_t>(CBAUD | CIBAUD),
              static_cast<tcflag_t>(CS8 | CREAD | CLOCAL));
    port_.Close();
  }
}

TEST_F(OpenPortTest, DescriptorIsBlockingAndClearOfTheStandardOnes) {
  ASSERT_FALSE(port_.Open(options_).Failed());
  const int flags = fcntl(port_.Descriptor(), F_GETFL);
  ASSERT_NE(flags, -1);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_GT(port_.Descriptor(), STDERR_FILENO);
}

TEST_F(OpenPortTest, EveryOfferedSpeedSelectsItsConstant) {
  struct Row {
    const char* text;
    tcflag_t control_flags;  // Linux's encoding, speed bits included
  };
  constexpr Row kRows[] = {
      {"9600", 0x8BD},       {"19200", 0x8BE},     {"38400", 0x8BF},        {"57600", 0x18B1},
      {"115200", 0x18B2},    {"230400", 0x18B3},   {"576000", 0x18B6},      {"1152000", 0x18B9},
      {"+115200", 0x18B2},   {"115200x", 0x18B2},  {"  115200", 0x18B2},    {" \t+115200baud", 0x18B2},
      {"0009600", 0x8BD},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    options_.BaudRateText = row.text;
    ASSERT_FALSE(port_.Open(options_).Failed());
    EXPECT_EQ(pty_.SlaveSettings().c_cflag, row.control_flags);
    port_.Close();
  }
}

TEST(BaudRateTextTest, ConvertsLikeTheCLibrary) {
  struct Row {
    const char* text;
    long number;
  };
  constexpr Row kRows[] = {{"115200", 115200}, {"+115200", 115200}, {"-9600", -9600},
                           {" \n\t42x", 42},    {"fast", 0},         {"", 0},
                           {"+-1", 0},          {"99999999999999999999999", LONG_MAX}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(LeadingDecimal(row.text, LONG_MIN, LONG_MAX), row.number);
  }
}

// Failed opens run in a child, whose exit status is the run's.
class PortFailureTest : public OpenPortTest {
 protected:
  ChildResult OpenInChild(const char* port_name, const char* speed_text) {
    return RunInChild([&] {
      options_.SerialPortName = port_name;
      options_.BaudRateText = speed_text;
      return port_.Open(options_).ExitStatus();
    });
  }
};

TEST_F(PortFailureTest, SpeedsNotOfferedAreRefusedWithStatus3AndTheTextAsTyped) {
  const termios before = pty_.SlaveSettings();
  for (const char* text : {"299", "4000001", "fast", "0", "-115200", ""}) {
    SCOPED_TRACE(text);
    const ChildResult result = OpenInChild(pty_.SlavePath().c_str(), text);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, kExitPortSettings);
    EXPECT_EQ(result.Stdout, std::string("unknown baudrate ") + text +
                                 "\nThe baud rate must lie between 300 and 4000000.\n");
    const termios after = pty_.SlaveSettings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
  }
}

TEST_F(PortFailureTest, DeviceThatCannotBeOpenedEndsWithStatus2AndTheErrorNumberTwice) {
  struct Row {
    const char* path;
    const char* message;
  };
  const Row kRows[] = {
      {"/nonexistent/ttyUSB0",
       "Can't open COM-Port /nonexistent/ttyUSB0 ! (Error: 2d (0x2))\n"
       "COM-Port /nonexistent/ttyUSB0: No such file or directory\n"},
      {"/etc/passwd/tty",
       "Can't open COM-Port /etc/passwd/tty ! (Error: 20d (0x14))\n"
       "COM-Port /etc/passwd/tty: Not a directory\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    const ChildResult result = OpenInChild(row.path, "115200");
    EXPECT_EQ(result.ExitStatus, kExitPortOpen);
    EXPECT_EQ(result.Stdout, row.message);
  }
}

// Devices that open but are no terminal: the settings are refused, and the
// user is told why.
TEST_F(PortFailureTest, DeviceThatIsNoTerminalEndsWithStatus3AndSaysSo) {
  ScopedTempDir directory;
  const std::string regular = (directory.Path() / "image.hex").string();
  const std::string fifo = (directory.Path() / "fifo").string();
  directory.Write("image.hex", ":00000001FF\n");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/null"), regular, fifo}) {
    SCOPED_TRACE(path);
    const ChildResult result = OpenInChild(path.c_str(), "115200");
    EXPECT_EQ(result.ExitStatus, kExitPortSettings);
    EXPECT_EQ(result.Stdout, "Could not change serial port behaviour (wrong baudrate?)\nCOM-Port " +
                                 path +
                                 " is not a terminal device (a serial port such as /dev/ttyUSB0 "
                                 "or /dev/ttyS0 is one)\n");
  }
}

TEST_F(PortFailureTest, FlowControlSwitchOnADeviceWithoutSettingsEndsWithStatus3) {
  const ChildResult result = RunInChild([&] {
    PortOptions null_device;
    null_device.SerialPortName = "/dev/null";
    port_.Use(std::make_unique<TtyBackend>(out, system_, open("/dev/null", O_RDWR), "/dev/null"),
              null_device);
    return port_.SetSoftwareFlowControl(true).ExitStatus();
  });
  EXPECT_EQ(result.ExitStatus, kExitPortSettings);
  EXPECT_EQ(result.Stdout,
            "Could not get serial port behaviour\nCOM-Port /dev/null is not a terminal device (a serial "
            "port such as /dev/ttyUSB0 or /dev/ttyS0 is one)\n");
}

TEST_F(OpenPortTest, OpenIsAnnouncedAtLevel3Only) {
  for (const int level : {2, 3}) {
    SCOPED_TRACE(level);
    out.SetLevel(level);
    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(port_.Open(options_).Failed());
    const std::string output = ::testing::internal::GetCapturedStdout();
    // A pseudo-terminal has no low-latency mode to ask for.
    EXPECT_EQ(output, level == 3 ? "COM-Port " + pty_.SlavePath() + " opened...\nNo low latency mode on " +
                                       pty_.SlavePath() + ": Inappropriate ioctl for device\n"
                                 : "");
    port_.Close();
  }
}

TEST_F(OpenPortTest, FlowControlSwitchSetsOrClearsBothDirections) {
  ASSERT_FALSE(port_.Open(options_).Failed());
  EXPECT_FALSE(port_.SetSoftwareFlowControl(true).Failed());
  EXPECT_EQ(pty_.SlaveSettings().c_iflag, static_cast<tcflag_t>(IGNPAR | IXON | IXOFF));
  termios through_port{};
  ASSERT_EQ(tcgetattr(port_.Descriptor(), &through_port), 0);
  EXPECT_EQ(through_port.c_iflag, static_cast<tcflag_t>(IGNPAR | IXON | IXOFF));
  EXPECT_FALSE(port_.SetSoftwareFlowControl(false).Failed());
  EXPECT_EQ(pty_.SlaveSettings().c_iflag, static_cast<tcflag_t>(IGNPAR));
  EXPECT_FALSE(port_.SetSoftwareFlowControl(true).Failed());  // any non-zero switch
  EXPECT_EQ(pty_.SlaveSettings().c_iflag, static_cast<tcflag_t>(IGNPAR | IXON | IXOFF));
}

TEST_F(OpenPortTest, CloseWritesTheFoundSettingsBackAndClosesTheDescriptor) {
  termios found = pty_.SlaveSettings();
  found.c_lflag |= ECHO | ICANON;
  found.c_cc[VMIN] = 3;
  ASSERT_EQ(tcsetattr(pty_.Slave(), TCSANOW, &found), 0);
  found = pty_.SlaveSettings();

  ASSERT_FALSE(port_.Open(options_).Failed());
  const int fd = port_.Descriptor();
  ASSERT_NE(pty_.SlaveSettings().c_lflag, found.c_lflag);
  port_.Close();

  const termios after = pty_.SlaveSettings();
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(after.c_oflag, found.c_oflag);
  EXPECT_EQ(after.c_cflag, found.c_cflag);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.c_cc), NCCS),
            std::string(reinterpret_cast<const char*>(found.c_cc), NCCS));
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(port_.Descriptor(), -1);
}

class SendTest : public OpenPortTest {
 protected:
  void SetUp() override {
    OpenPortTest::SetUp();
    ASSERT_FALSE(port_.Open(options_).Failed());
  }
};

TEST_F(SendTest, TheTargetReceivesEveryByteUnchanged) {
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) {
    all_bytes.push_back(static_cast<char>(i));
  }
  SendComPortBlock(port_, all_bytes.data(), all_bytes.size());
  EXPECT_EQ(pty_.PeerRead(all_bytes.size()), all_bytes);

  // With output flow control on, XON/XOFF bytes of our own still go out.
  EXPECT_FALSE(port_.SetSoftwareFlowControl(true).Failed());
  SendComPortBlock(port_, "\x11\x13", 2);
  EXPECT_EQ(pty_.PeerRead(2), "\x11\x13");

  SendComPort(port_, "U 23130\r\n");
  EXPECT_EQ(pty_.PeerRead(9), "U 23130\r\n");
}

// A target that says XOFF and never XON: the write gives up after the stall
// limit and says why, rather than hanging the run. The limit passes on the
// fake clock: the wait for room runs out at once and counts as the whole
// time-out it was given.
TEST_F(SendTest, XoffWithoutXonEndsTheWriteAfterTheStallLimit) {
  ASSERT_FALSE(port_.SetSoftwareFlowControl(true).Failed());
  pty_.PeerWrite("\x13");
  // The kernel takes the XOFF with the next input it processes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string block(256 * 1024, 'U');
  out.SetLevel(1);
  RecordingSystem system(0);
  ::testing::internal::CaptureStdout();
  system_.Use(system);
  SendComPortBlock(port_, block.data(), block.size());
  system_.Reset();
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Write to COM-Port failed: it took nothing for 10 s (the target's XOFF "
                      "was never followed by XON)\n"),
            std::string::npos)
      << said;
  // One wait for the whole limit, and the clock went no further.
  EXPECT_EQ(system.WritableWaits(), std::vector<int>{kWriteStallLimitMs});
  EXPECT_EQ(system.ElapsedMicroseconds(), kWriteStallLimitMs * 1000ULL);
  // The limit is for the whole run: a later write neither waits nor says
  // it again, and the run ends as for a port gone, with the step's status.
  EXPECT_TRUE(port_.Stalled());
  ::testing::internal::CaptureStdout();
  system_.Use(system);
  SendComPortBlock(port_, block.data(), block.size());
  system_.Reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(system.WritableWaits(), std::vector<int>{kWriteStallLimitMs});
  EXPECT_EQ(system.ElapsedMicroseconds(), kWriteStallLimitMs * 1000ULL);
  // Flow control off again: the descriptor blocks as it did.
  ASSERT_FALSE(port_.SetSoftwareFlowControl(false).Failed());
  EXPECT_EQ(fcntl(port_.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SendTest, ABlockLargerThanTheDriverTakesAtOnceArrivesWhole) {
  // A descriptor made non-blocking behind our back gives short writes and
  // EAGAIN; a slow target drains the line meanwhile.
  fcntl(port_.Descriptor(), F_SETFL, fcntl(port_.Descriptor(), F_GETFL) | O_NONBLOCK);
  std::string block(256 * 1024, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  std::string received;
  std::thread target([&] { received = pty_.PeerRead(block.size(), std::chrono::seconds(20)); });
  SendComPortBlock(port_, block.data(), block.size());
  target.join();
  EXPECT_EQ(received.size(), block.size());
  EXPECT_TRUE(received == block);
}

TEST_F(SendTest, SendTraceShowsAtLevel4WithHexForUnprintableBytes) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* trace;
  };
  const Row kRows[] = {
      {"empty", "", "Sending ''\n"},
      {"printable edges", std::string("\x20\x7E", 2), "Sending ' ~'\n"},
      {"control and high", std::string("A\x7F\r\n\x00\xFF", 6), "Sending 'A(7F)(0D)(0A)(00)(FF)'\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (const int level : {3, 4}) {
      out.SetLevel(level);
      ::testing::internal::CaptureStdout();
      SendComPortBlock(port_, row.bytes.data(), row.bytes.size());
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), level == 4 ? row.trace : "");
      EXPECT_EQ(pty_.PeerRead(row.bytes.size()), row.bytes);
    }
  }
}

TEST_F(SendTest, WriteDelayPausesAfterEveryBlockEvenAnEmptyOne) {
  RecordingSystem system;
  system_.Use(system);
  SendComPort(port_, "?");
  EXPECT_TRUE(system.Sleeps().empty());
  EXPECT_EQ(pty_.PeerRead(1), "?");  // before closing discards it

  port_.Close();
  options_.WriteDelay = true;
  ASSERT_FALSE(port_.Open(options_).Failed());
  SendComPort(port_, "?");
  SendComPortBlock(port_, "", 0);
  EXPECT_EQ(system.Sleeps(), (std::vector<std::uint32_t>{100000, 100000}));
  EXPECT_EQ(pty_.PeerRead(1), "?");
}

}  // namespace
}  // namespace korvane
