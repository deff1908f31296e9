// The built korvane in terminal-only mode: the serial port, the target
// lines and the console as a user's shell, cron job or CI runner gives them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/support/private_gpio.h"
#include "tests/support/pty_pair.h"

namespace korvane::e2e {
namespace {

using testing::ChildInput;
using testing::ChildOptions;
using testing::ChildResult;
using testing::GpioEvents;
using testing::PrivateGpioRun;
using testing::PtyPair;
using testing::RunWithPrivateGpio;

constexpr const char* kVersionLine = "korvane version 1.97\n";
constexpr const char* kStarted = "Terminal started (press Escape to abort)\n\n";
constexpr const char* kStopped = "\n\nTerminal stopped\n\n";
constexpr int kStatusSignalBase = 128;  // ended by a signal: 128 + its number

void ExpectSameSettings(const termios& actual, const termios& expected) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
}

// Standard input is a pipe that holds one Escape and then ends.
class EscapeKey {
 public:
  EscapeKey() {
    if (::pipe(fds_) == 0) {
      EXPECT_EQ(::write(fds_[1], "\x1b", 1), 1);
      ::close(fds_[1]);
    }
  }
  ~EscapeKey() { ::close(fds_[0]); }
  EscapeKey(const EscapeKey&) = delete;
  EscapeKey& operator=(const EscapeKey&) = delete;
  [[nodiscard]] int ReadEnd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(BinaryTerminalTest, TerminalOnlyOnAConsole) {
  PtyPair console;
  PtyPair port;
  ScopedTempDir directory;
  const termios console_before = console.SlaveSettings();
  const termios port_before = port.SlaveSettings();
  ChildOptions options;
  options.input = ChildInput::Descriptor;
  options.input_fd = console.Slave();
  options.working_directory = directory.Path();
  options.close_in_child = {console.Master(), port.Master()};
  const auto korvane = StartKorvane(
      {"-termonly", "-logfile", "-localecho", port.SlavePath(), "115200", "12000"}, options);
  ASSERT_TRUE(korvane->WaitForStdout(kStarted, milliseconds(20000))) << korvane->StdoutSoFar();

  port.PeerWrite("boot> ");
  ASSERT_TRUE(korvane->WaitForStdout("boot> "));
  console.PeerWrite("r");
  EXPECT_EQ(port.PeerRead(1), "r");
  console.PeerWrite("\x1b");
  const ChildResult result = korvane->Collect();

  EXPECT_EQ(result.ShellStatus(), 0) << result.Stdout;
  EXPECT_EQ(result.Stdout, kVersionLine + std::string(kStarted) + "boot> r" + kStopped);
  EXPECT_EQ(directory.Read("korvane.log"), "boot> ");
  ExpectSameSettings(console.SlaveSettings(), console_before);
  ExpectSameSettings(port.SlaveSettings(), port_before);
}

// Started with standard input closed (cron, CI): the port must not become
// descriptor 0, where the keyboard code would change its settings and eat
// the target's bytes as keys.
TEST(BinaryTerminalTest, StandardInputClosedAtStart) {
  PtyPair port;
  ScopedTempDir directory;
  const termios port_before = port.SlaveSettings();
  ChildOptions options;
  options.input = ChildInput::Closed;
  options.working_directory = directory.Path();
  options.close_in_child = {port.Master()};
  const auto korvane = StartKorvane({"-termonly", port.SlavePath(), "115200", "12000"}, options);
  ASSERT_TRUE(korvane->WaitForStdout(kStarted, milliseconds(20000))) << korvane->StdoutSoFar();

  port.PeerWrite("hello from the target\r\n");
  ASSERT_TRUE(korvane->WaitForStdout("hello from the target\r\n"));
  korvane->Signal(SIGTERM);
  const ChildResult result = korvane->Collect();

  EXPECT_EQ(result.ShellStatus(), kStatusSignalBase + SIGTERM);
  EXPECT_EQ(result.Stdout, kVersionLine + std::string(kStarted) + "hello from the target\r\n");
  EXPECT_EQ(port.PeerReadUntilQuiet(), "");  // nothing was taken for keys and sent back
  ExpectSameSettings(port.SlaveSettings(), port_before);
}

// korvane itself in place of the GPIO run's action, with the keys of
// `escape` as its standard input.
PrivateGpioRun TerminalOnlyWithGpio(const std::vector<int>& gpios,
                                    const std::vector<std::string>& options, const PtyPair& port,
                                    const EscapeKey& escape) {
  std::vector<std::string> arguments = {"-termonly"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {port.SlavePath(), "115200", "12000"});
  return RunWithPrivateGpio(gpios, [&](GpioEvents&) -> int {
    ChildOptions child;
    child.input = ChildInput::Descriptor;
    child.input_fd = escape.ReadEnd();
    child.close_in_child = {port.Master()};
    ExecKorvane(arguments, child);
  });
}

// With GPIO numbers the binary plays both sequences on the value files:
// ProgramMode after the open, RunMode before the terminal. Numbers above 255
// (kernels number their chips from 512) reach their own lines, not those of
// the number modulo 256, whose files exist too; so does GPIO 0.
TEST(BinaryTerminalTest, GpioLinesAroundTerminalOnly) {
  struct Row {
    int reset;
    int boot_enable;
  };
  const Row kRows[] = {{17, 27}, {512 + 17, 512 + 27}, {0, 65536 + 27}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.reset) + " " + std::to_string(row.boot_enable));
    PtyPair port;
    const EscapeKey escape;
    const std::string reset_event = "gpio" + std::to_string(row.reset) + " ";
    const std::string boot_enable_event = "gpio" + std::to_string(row.boot_enable) + " ";
    std::vector<int> files = {row.reset, row.boot_enable};
    for (const int gpio : {row.reset, row.boot_enable}) {
      if (gpio % 256 != gpio) files.push_back(gpio % 256);
    }
    const PrivateGpioRun run = TerminalOnlyWithGpio(
        files,
        {"-gpiorst" + std::to_string(row.reset), "-gpioisp" + std::to_string(row.boot_enable)},
        port, escape);
    KORVANE_SKIP_IF_GPIO_REFUSED(run);
    EXPECT_EQ(run.ActionStatus, 0) << run.OtherOutput << run.Stderr;
    // The levels each line saw, in order (the pauses were real here); no
    // other line saw any.
    std::vector<std::string> boot_enable;
    std::vector<std::string> reset;
    std::vector<std::string> others;
    for (const std::string& event : run.Events) {
      if (event.rfind(boot_enable_event, 0) == 0) {
        boot_enable.push_back(event.substr(boot_enable_event.size()));
      } else if (event.rfind(reset_event, 0) == 0) {
        reset.push_back(event.substr(reset_event.size()));
      } else {
        others.push_back(event);
      }
    }
    EXPECT_EQ(boot_enable, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(reset, (std::vector<std::string>{"0", "1", "0", "1"}));
    EXPECT_EQ(others, std::vector<std::string>{});
  }
}

// "-control" without GPIO numbers drives the port's modem lines, never GPIO
// 0; a pseudo-terminal has none, so the run warns once and goes on.
TEST(BinaryTerminalTest, ControlWithoutPinsLeavesGpio0Alone) {
  PtyPair port;
  const EscapeKey escape;
  const PrivateGpioRun run = TerminalOnlyWithGpio({0}, {"-control"}, port, escape);
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, 0) << run.OtherOutput << run.Stderr;
  EXPECT_EQ(run.Events, std::vector<std::string>{});
  const std::string warning =
      "Warning: cannot drive the modem lines (DTR/RTS) of " + port.SlavePath();
  const std::size_t first = run.OtherOutput.find(warning);
  EXPECT_NE(first, std::string::npos) << run.OtherOutput;
  EXPECT_EQ(run.OtherOutput.find(warning, first + 1), std::string::npos) << "warned twice";
}

}  // namespace
}  // namespace korvane::e2e
