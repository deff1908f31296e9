// The port belongs to one program at a time, and its driver's low-latency
// mode is asked for and given back: over a real pseudo-terminal, with other
// processes holding it, and with a fake driver for the flag a pty lacks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "front/run_sequence.h"
#include "os/posix_system.h"
#include "process/settings_restore.h"
#include "process/signal_exit.h"
#include "serial/serial_port.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/unit/switched_system.h"

namespace korvane {
namespace {

using testing::ChildResult;
using testing::PtyPair;
using testing::RunInChild;

// Another open of the same device, as a second program would make it.
class OtherOpen {
 public:
  explicit OtherOpen(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~OtherOpen() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  OtherOpen(const OtherOpen&) = delete;
  OtherOpen& operator=(const OtherOpen&) = delete;

  [[nodiscard]] int Fd() const { return fd_; }
  // 0 when this open could take the lock, otherwise the error number.
  [[nodiscard]] int TryLock() const { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }
  void Unlock() const { ::flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

// TIOCGEXCL: whether the terminal is in exclusive mode.
int ExclusiveMode(int fd) {
  int exclusive = -1;
  ::ioctl(fd, TIOCGEXCL, &exclusive);
  return exclusive;
}

class PortOwnershipTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it;
  // the driver state the port takes is kept for a signal as the program
  // keeps it.
  korvane::Output out;
  // What the port calls: the real system, unless a case puts a fake
  // driver behind it.
  testing::SwitchedSystem system_;
  SignalSnapshot snapshot_{out, system_, nullptr};
  SnapshotHeldForSignals held_{snapshot_};

  void SetUp() override {
    out.SetLevel(1);
    options_.SerialPortName = pty_.SlavePath().c_str();
    options_.BaudRateText = "115200";
  }
  void TearDown() override {
    system_.Reset();  // a case's fake driver is gone by now
    if (port_.IsOpen()) {
      port_.Close();
    }
  }

  std::string InUseOutput(int error) const {
    return "Can't open COM-Port " + pty_.SlavePath() + " ! (Error: " + std::to_string(error) +
           "d (0x" + Hex(error) + "))\nCOM-Port " + pty_.SlavePath() +
           " is in use by another program\n";
  }
  static std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
  }

  PtyPair pty_;
  PortOptions options_;
  SerialPort port_{out, system_};

 private:
};

TEST_F(PortOwnershipTest, OpenTakesThePortAndCloseGivesItBack) {
  ASSERT_FALSE(port_.Open(options_).Failed());
  const OtherOpen other(pty_.SlavePath());
  ASSERT_GE(other.Fd(), 0);  // root passes exclusive mode; the lock still holds
  EXPECT_EQ(other.TryLock(), EWOULDBLOCK);
  EXPECT_EQ(ExclusiveMode(pty_.Slave()), 1);

  port_.Close();
  EXPECT_EQ(ExclusiveMode(pty_.Slave()), 0);
  EXPECT_EQ(other.TryLock(), 0);
}

TEST_F(PortOwnershipTest, APortLockedElsewhereEndsTheRunWithStatus2AndLeavesTheLineAlone) {
  const OtherOpen holder(pty_.SlavePath());
  ASSERT_EQ(holder.TryLock(), 0);
  // The holder's bytes, in both directions, must survive the refused open.
  pty_.PeerWrite("to the holder\n");  // the slave is still line-buffered
  ASSERT_TRUE(pty_.WaitUntilSlaveHolds(14));
  const termios before = pty_.SlaveSettings();

  const ChildResult result =
      RunInChild([&] { return port_.Open(options_).ExitStatus(); });
  EXPECT_TRUE(result.Exited);
  EXPECT_EQ(result.ExitStatus, kExitPortOpen);
  EXPECT_EQ(result.Stdout, InUseOutput(EWOULDBLOCK));
  EXPECT_EQ(pty_.PendingOnSlave(), 14);
  EXPECT_EQ(pty_.SlaveSettings().c_cflag, before.c_cflag);
  EXPECT_EQ(pty_.SlaveSettings().c_lflag, before.c_lflag);
}

// Exclusive mode stops other users' opens outright (EBUSY); root passes it,
// which is why the lock is the real guard.
TEST_F(PortOwnershipTest, ExclusiveModeRefusesAnotherUsersOpenAsInUse) {
  ASSERT_FALSE(port_.Open(options_).Failed());
  ASSERT_EQ(::chmod(pty_.SlavePath().c_str(), 0666), 0);
  SerialPort second{out, system_};
  const ChildResult result = RunInChild([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      return 99;
    }
    return second.Open(options_).ExitStatus();
  });
  if (result.ExitStatus == 99) {
    GTEST_SKIP() << "cannot run a child as another user here";
  }
  EXPECT_EQ(result.ExitStatus, kExitPortOpen);
  EXPECT_EQ(result.Stdout, InUseOutput(EBUSY));
}

// However the run ends while the port is open, exclusive mode goes with it,
// even though the device stays open elsewhere (here, the test's own slave).
TEST_F(PortOwnershipTest, EveryWayOfEndingTheRunReleasesExclusiveMode) {
  struct Row {
    const char* name;
    int status;
    std::function<int(const PortOptions&)> run;
  };
  const Row kRows[] = {
      {"a signal", kExitSignalBase + SIGTERM,
       [](const PortOptions& options) {
         korvane::Output child_out;
         PosixSystem system;
         // A signal ends the child as it ends the program (front/command_line.cpp).
         SignalSnapshot snapshot(child_out, system, ExitAfterSignal);
         const SnapshotHeldForSignals held(snapshot);
         SerialPort port{child_out, system};
         (void)port.Open(options);
         ::raise(SIGTERM);
         return 0;
       }},
      {"a failed stage (a speed not offered)", kExitPortSettings,
       [](const PortOptions& options) {
         korvane::Output child_out;
         PosixSystem system;
         RunOptions run;
         run.ProgramChip = false;
         run.Port = options;
         run.Port.BaudRateText = "299";
         return PerformActions(child_out, system, run);
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ChildResult result = RunInChild([&] { return row.run(options_); });
    EXPECT_EQ(result.ExitStatus, row.status) << result.Stdout;
    EXPECT_EQ(ExclusiveMode(pty_.Slave()), 0);
    const OtherOpen other(pty_.SlavePath());
    EXPECT_EQ(other.TryLock(), 0);
  }
}

// A driver with the low-latency flag, and the pauses for free.
class FakeSerialDriver : public PosixSystem {
 public:
  void SleepMicroseconds(std::uint32_t) override {}

  int GetSerialInfo(int, serial_struct& info) override {
    info = current;
    return 0;
  }
  int SetSerialInfo(int, const serial_struct& info) override {
    if (refuse_set != 0) {
      return refuse_set;
    }
    current = info;
    set_flags.push_back(info.flags);
    return 0;
  }

  serial_struct current{};
  int refuse_set = 0;
  std::vector<int> set_flags;  // the flags of every accepted set, in order
};

TEST_F(PortOwnershipTest, LowLatencyModeIsAskedForAndGivenBack) {
  constexpr int kOtherFlags = ASYNC_SKIP_TEST | ASYNC_SPD_HI;
  struct Row {
    const char* name;
    int found_flags;
    int refuse_set;
    std::vector<int> sets;  // expected sets: at open, at close
    std::string note;       // level 3, behind the open's line; "@" for the port
  };
  const Row kRows[] = {
      {"driver with the flag off", kOtherFlags, 0,
       {kOtherFlags | ASYNC_LOW_LATENCY, kOtherFlags}, "Low latency mode set on @\n"},
      {"flag already on: nothing to change or give back", kOtherFlags | ASYNC_LOW_LATENCY, 0, {},
       ""},
      {"driver refuses the change", kOtherFlags, EPERM, {},
       "No low latency mode on @: Operation not permitted\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FakeSerialDriver driver;
    driver.current.flags = row.found_flags;
    driver.current.xmit_fifo_size = 64;
    driver.refuse_set = row.refuse_set;
    system_.Use(driver);
    out.SetLevel(3);
    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(port_.Open(options_).Failed());
    const std::string output = ::testing::internal::GetCapturedStdout();
    port_.Close();

    std::string note = row.note;
    if (const std::size_t at = note.find('@'); at != std::string::npos) {
      note.replace(at, 1, pty_.SlavePath());
    }
    EXPECT_EQ(output, "COM-Port " + pty_.SlavePath() + " opened...\n" + note);
    EXPECT_EQ(driver.set_flags, row.sets);
    EXPECT_EQ(driver.current.flags, row.found_flags);
    EXPECT_EQ(driver.current.xmit_fifo_size, 64);
    system_.Reset();
  }
}

}  // namespace
}  // namespace korvane
