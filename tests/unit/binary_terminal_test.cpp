// The built korvane in terminal-only mode: the serial port, the target
// lines and the console as a user's shell, cron job or CI runner gives them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/status.h"
#include "tests/unit/child_process.h"
#include "tests/unit/private_gpio.h"
#include "tests/unit/pty_pair.h"
#include "tests/unit/scoped_temp_dir.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testing::ChildResult;
using testing::PrivateGpioRun;
using testing::PtyPair;
using testing::RunningChild;
using testing::RunWithPrivateGpio;
using testing::ScopedTempDir;

constexpr const char* kVersionLine = "korvane version 1.97\n";
constexpr const char* kStarted = "Terminal started (press Escape to abort)\n\n";
constexpr const char* kStopped = "\n\nTerminal stopped\n\n";

enum class Stdin { Closed, Fd };

// Replaces the child with korvane; standard input is `stdin_fd`, or closed.
[[noreturn]] void ExecKorvane(const std::vector<std::string>& arguments, int stdin_fd,
                              const char* directory, const std::vector<int>& close_fds) {
  for (const int fd : close_fds) {
    ::close(fd);
  }
  if (stdin_fd >= 0) {
    ::dup2(stdin_fd, STDIN_FILENO);
  } else {
    ::close(STDIN_FILENO);
  }
  if (directory != nullptr && ::chdir(directory) != 0) {
    ::_exit(101);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(KORVANE_BINARY));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(KORVANE_BINARY, argv.data());
  ::_exit(102);
}

void ExpectSameSettings(const termios& actual, const termios& expected) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
}

TEST(BinaryTerminalTest, TerminalOnlyOnAConsole) {
  PtyPair console;
  PtyPair port;
  ScopedTempDir directory;
  const termios console_before = console.SlaveSettings();
  const termios port_before = port.SlaveSettings();
  RunningChild korvane([&]() -> int {
    ExecKorvane({"-termonly", "-logfile", "-localecho", port.SlavePath(), "115200", "12000"},
                console.Slave(), directory.Path().c_str(), {console.Master(), port.Master()});
  });
  ASSERT_TRUE(korvane.WaitForStdout(kStarted)) << korvane.StdoutSoFar();

  port.PeerWrite("boot> ");
  ASSERT_TRUE(korvane.WaitForStdout("boot> "));
  console.PeerWrite("r");
  EXPECT_EQ(port.PeerRead(1), "r");
  console.PeerWrite("\x1b");
  const ChildResult result = korvane.Collect();

  EXPECT_EQ(result.ExitStatus, kExitSuccess) << result.Stdout;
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
  RunningChild korvane([&]() -> int {
    ExecKorvane({"-termonly", port.SlavePath(), "115200", "12000"}, -1, directory.Path().c_str(),
                {port.Master()});
  });
  ASSERT_TRUE(korvane.WaitForStdout(kStarted)) << korvane.StdoutSoFar();

  port.PeerWrite("hello from the target\r\n");
  ASSERT_TRUE(korvane.WaitForStdout("hello from the target\r\n"));
  ::kill(korvane.Pid(), SIGTERM);
  const ChildResult result = korvane.Collect();

  EXPECT_EQ(result.ExitStatus, kExitSignalBase + SIGTERM);
  EXPECT_EQ(result.Stdout, kVersionLine + std::string(kStarted) + "hello from the target\r\n");
  EXPECT_EQ(port.PeerReadUntilQuiet(), "");  // nothing was taken for keys and sent back
  ExpectSameSettings(port.SlaveSettings(), port_before);
}

// With GPIO numbers the binary plays both sequences on the value files:
// ProgramMode after the open, RunMode before the terminal.
TEST(BinaryTerminalTest, GpioLinesAroundTerminalOnly) {
  PtyPair port;
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);
  ::close(keys[1]);
  const PrivateGpioRun run = RunWithPrivateGpio({17, 27}, [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ExecKorvane({"-termonly", "-gpiorst17", "-gpioisp27", port.SlavePath(), "115200", "12000"},
                  keys[0], nullptr, {port.Master()});
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  });
  ::close(keys[0]);
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, kExitSuccess) << run.OtherOutput << run.Stderr;
  // The levels each line saw, in order (the pauses were real here).
  std::vector<std::string> boot_enable;
  std::vector<std::string> reset;
  for (const std::string& event : run.Events) {
    if (event.rfind("gpio27 ", 0) == 0) boot_enable.push_back(event.substr(7));
    if (event.rfind("gpio17 ", 0) == 0) reset.push_back(event.substr(7));
  }
  EXPECT_EQ(boot_enable, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(reset, (std::vector<std::string>{"0", "1", "0", "1"}));
}

// "-control" without GPIO numbers drives the port's modem lines, never GPIO
// 0; a pseudo-terminal has none, so the run warns once and goes on.
TEST(BinaryTerminalTest, ControlWithoutPinsLeavesGpio0Alone) {
  PtyPair port;
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);
  ::close(keys[1]);
  const PrivateGpioRun run = RunWithPrivateGpio({0}, [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ExecKorvane({"-termonly", "-control", port.SlavePath(), "115200", "12000"}, keys[0], nullptr,
                  {port.Master()});
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  });
  ::close(keys[0]);
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, kExitSuccess) << run.OtherOutput << run.Stderr;
  EXPECT_EQ(run.Events, std::vector<std::string>{});
  const std::string warning = "Warning: cannot drive the modem lines (DTR/RTS) of " + port.SlavePath();
  const std::size_t first = run.OtherOutput.find(warning);
  EXPECT_NE(first, std::string::npos) << run.OtherOutput;
  EXPECT_EQ(run.OtherOutput.find(warning, first + 1), std::string::npos) << "warned twice";
}

}  // namespace
}  // namespace korvane
