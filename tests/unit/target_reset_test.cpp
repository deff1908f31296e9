/*
 * Tests ResetTarget and ReleaseBootLoaderEnable along two routes: serial modem lines recorded by a
 * fake system over a pseudo-terminal port, and GPIO value files written for real inside a private
 * mount namespace by RunWithPrivateGpioAndPauses. Every line change and every pause lands in one
 * ordered event log, so each test compares a whole sequence. The cases cover DTR or GPIO 17 as
 * reset and RTS or GPIO 27 as boot enable, swapped and inverted wiring, boot hold across several
 * resets, and the release at the end of a run. The failure cases expect a single warning when
 * modem lines are refused, and kExitGpioFailed before any write when a value file is missing.
 */
#include "reset/target_reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "front/run_sequence.h"
#include "reset/modem_lines.h"
#include "serial/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/unit/fake_system.h"
#include "tests/unit/gpio_with_pauses.h"

namespace korvane {
namespace {

using Events = std::vector<std::string>;
using testing::PrivateGpioRun;
using testing::PtyPair;
using testing::RecordingSystem;
using testing::RunWithPrivateGpioAndPauses;

// The port's modem lines as the driver would see them: every change and
// every pause lands in one event log. Nobody answers on the port, so its
// waits run out at once.
class RecordedModemLines : public RecordingSystem {
 public:
  // The on_sleep hook writes pauses into the same log as line changes, so the two interleave in
  // the order they happen. events_ refers to the fixture's vector, which must outlive this object.
  explicit RecordedModemLines(Events& events) : RecordingSystem(0), events_(events) {
    on_sleep = [this](std::uint32_t us) { events_.push_back("sleep " + std::to_string(us)); };
  }
  // A change that names both lines gives a single event such as "set DTR RTS". The return value is
  // refusal unchanged, so setting it to an errno number makes every change look refused.
  int ChangeModemLines(int fd, ModemLineChange change, int lines) override {
    // The fixture's descriptor is known only after the port opens. A run that opens its own port
    // clears check_fd.
    if (check_fd) {
      EXPECT_EQ(fd, expected_fd);
    }
    std::string event = change == ModemLineChange::Set ? "set" : "clear";
    if (lines & kModemLineDtr) event += " DTR";
    if (lines & kModemLineRts) event += " RTS";
    events_.push_back(event);
    return refusal;
  }
  // Stays -1 until SetUp copies in the opened port's descriptor.
  int expected_fd = -1;
  bool check_fd = true;
  int refusal = 0;  // an errno to refuse every change with

 private:
  Events& events_;
};

// A port on a pseudo-terminal whose modem lines and pauses are recorded.
class ModemLineResetTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  // The port must open before its descriptor is copied into modem_. SerialPortName points into
  // pty_'s string, which lives as long as the fixture. ControlLines makes the resets drive DTR and
  // RTS.
  void SetUp() override {
    options_.SerialPortName = pty_.SlavePath().c_str();
    options_.BaudRateText = "115200";
    ASSERT_FALSE(port_.Open(options_).Failed());
    modem_.expected_fd = port_.Descriptor();
    lines_.Wiring.ControlLines = true;
  }
  void TearDown() override {
    if (port_.IsOpen()) {
      port_.Close();
    }
  }

  Result Reset(ResetMode mode) { return ResetTarget(lines_, port_, mode); }
  Result Release() { return ReleaseBootLoaderEnable(lines_, port_); }

  // Returns the log so far and leaves it empty, so each check sees only the events since the
  // previous Take.
  Events Take() { return std::exchange(events_, {}); }

  // Members are built in declaration order, and this order is needed: events_ comes before modem_,
  // which keeps a reference to it, and modem_ comes before port_ and lines_, which take modem_ by
  // reference.
  Events events_;
  RecordedModemLines modem_{events_};
  PtyPair pty_;
  PortOptions options_;
  SerialPort port_{out, modem_};
  TargetLines lines_{modem_, TargetLineOptions{}};
};

TEST_F(ModemLineResetTest, SequencesDriveDtrAsResetAndRtsAsBootEnable) {
  struct Row {
    const char* name;
    std::uint8_t swap;
    std::uint8_t invert;
    ResetMode mode;
    Events events;
  };
  // Pauses are in microseconds. Program mode asserts boot enable, waits 100000, pulses reset for
  // 500000, waits 100000, then releases boot enable and waits 100000. Run mode gives only the
  // pulse. Swap exchanges the two lines' roles, and invert turns each set into a clear.
  const Row kRows[] = {
      {"program mode", 0, 0, ResetMode::ProgramMode,
       {"set RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR", "sleep 100000",
        "clear RTS", "sleep 100000"}},
      {"run mode", 0, 0, ResetMode::RunMode, {"set DTR", "sleep 500000", "clear DTR", "sleep 100000"}},
      {"program mode, swapped", 1, 0, ResetMode::ProgramMode,
       {"set DTR", "sleep 100000", "set RTS", "sleep 500000", "clear RTS", "sleep 100000",
        "clear DTR", "sleep 100000"}},
      {"run mode, swapped", 1, 0, ResetMode::RunMode, {"set RTS", "sleep 500000", "clear RTS", "sleep 100000"}},
      {"program mode, inverted", 0, 1, ResetMode::ProgramMode,
       {"clear RTS", "sleep 100000", "clear DTR", "sleep 500000", "set DTR", "sleep 100000",
        "set RTS", "sleep 100000"}},
      {"run mode, swapped and inverted", 1, 1, ResetMode::RunMode,
       {"clear RTS", "sleep 500000", "set RTS", "sleep 100000"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row rewires the same lines_. Without BootHold no line is left held, so every Release
    // must record nothing.
    lines_.Wiring.ControlSwap = row.swap != 0;
    lines_.Wiring.ControlInvert = row.invert != 0;
    EXPECT_FALSE(Reset(row.mode).Failed());
    EXPECT_EQ(Take(), row.events);
    EXPECT_FALSE(Release().Failed());
    EXPECT_EQ(Take(), Events{});
  }
}

TEST_F(ModemLineResetTest, NothingHappensWithoutControlOrPins) {
  lines_.Wiring.ControlLines = false;
  EXPECT_FALSE(Reset(ResetMode::ProgramMode).Failed());
  EXPECT_FALSE(Reset(ResetMode::RunMode).Failed());
  EXPECT_FALSE(Release().Failed());
  EXPECT_EQ(Take(), Events{});
}

// With BootHold, a program-mode reset ends before boot enable is released, so RTS stays set across
// repeated resets. The run-mode reset first clears RTS and waits, and only then pulses DTR.
TEST_F(ModemLineResetTest, BootHoldKeepsBootEnableAssertedUntilTheRunModeReset) {
  lines_.Wiring.BootHold = true;
  EXPECT_FALSE(Reset(ResetMode::ProgramMode).Failed());
  EXPECT_EQ(Take(), (Events{"set RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR",
                            "sleep 100000"}));
  // The synchronisation loop resets again after an unanswered attempt.
  EXPECT_FALSE(Reset(ResetMode::ProgramMode).Failed());
  EXPECT_EQ(Take(), (Events{"set RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR",
                            "sleep 100000"}));
  EXPECT_FALSE(Reset(ResetMode::RunMode).Failed());
  EXPECT_EQ(Take(), (Events{"clear RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR",
                            "sleep 100000"}));
  EXPECT_FALSE(Release().Failed());
  EXPECT_EQ(Take(), Events{});
}

// With inversion, a held boot enable is a cleared RTS. The first Release sets RTS again with one
// pause. The second finds nothing held and records nothing.
TEST_F(ModemLineResetTest, BootHoldWithoutRunModeResetIsReleasedAtTheEndOfTheRun) {
  lines_.Wiring.BootHold = true;
  lines_.Wiring.ControlInvert = true;
  EXPECT_FALSE(Reset(ResetMode::ProgramMode).Failed());
  Take();
  EXPECT_FALSE(Release().Failed());
  EXPECT_EQ(Take(), (Events{"set RTS", "sleep 100000"}));
  EXPECT_FALSE(Release().Failed());
  EXPECT_EQ(Take(), Events{});
}

// The run's own end after a failed download: the held line goes before the
// port closes.
TEST_F(ModemLineResetTest, AFailedDownloadReleasesAHeldLineBeforeThePortCloses) {
  // The fixture's port is closed so that PerformActions can open the same pseudo-terminal itself.
  // Since nobody answers, a single synchronisation attempt fails with NoSync.
  port_.Close();
  RunOptions run;
  run.ProgramChip = false;
  run.Download.DetectOnly = true;
  run.Download.SyncAttempts = 1;
  run.Port = options_;
  run.Lines.ControlLines = true;
  run.Lines.BootHold = true;
  out.SetLevel(0);
  modem_.check_fd = false;  // the run opens the port itself
  EXPECT_EQ(PerformActions(out, modem_, run), Result::Failure(Reason::NoSync).ExitStatus());
  const Events events = Take();
  ASSERT_GE(events.size(), 2U);
  EXPECT_EQ(Events(events.end() - 2, events.end()), (Events{"clear RTS", "sleep 100000"}));
  // RTS is set while held, so exactly one clear, and that one last, shows the line was released
  // only at the run's end.
  EXPECT_EQ(std::count(events.begin(), events.end(), "clear RTS"), 1);
}

TEST_F(ModemLineResetTest, PortWithoutModemLinesWarnsOnceAndTheRunGoesOn) {
  // Three resets give one warning and one event: after the first refusal no further change is
  // tried and no pause is taken.
  modem_.refusal = ENOTTY;
  out.SetLevel(1);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(Reset(ResetMode::ProgramMode).Failed());
  EXPECT_FALSE(Reset(ResetMode::ProgramMode).Failed());
  EXPECT_FALSE(Reset(ResetMode::RunMode).Failed());
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, "Warning: cannot drive the modem lines (DTR/RTS) of " + pty_.SlavePath() +
                        " (" + std::strerror(ENOTTY) + "): the target is not reset by korvane\n");
  EXPECT_EQ(Take(), Events{"set RTS"});  // the one attempt, and no pauses
}

// The real pseudo-terminal driver refuses DTR/RTS changes. The empty Sleeps() shows that the reset
// sequence stops at the refusal without pausing.
TEST(PseudoTerminalModemLinesTest, TheRealDriverRefusesAndOnlyAWarningFollows) {
  korvane::Output out;
  PtyPair pty;
  PortOptions options;
  options.SerialPortName = pty.SlavePath().c_str();
  options.BaudRateText = "115200";
  RecordingSystem system;
  SerialPort port{out, system};
  ASSERT_FALSE(port.Open(options).Failed());
  TargetLineOptions wiring;
  wiring.ControlLines = true;
  TargetLines lines(system, wiring);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(ResetTarget(lines, port, ResetMode::ProgramMode).Failed());
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(output.rfind("Warning: cannot drive the modem lines (DTR/RTS) of ", 0), 0U) << output;
  EXPECT_TRUE(system.Sleeps().empty());
}

// GPIO value files for real, in a private mount namespace.
TargetLineOptions Pins(int reset, int boot_enable) {
  // Reset is the first argument and boot enable the second, so Pins(17, 27) puts reset on gpio17
  // and boot enable on gpio27.
  TargetLineOptions wiring;
  wiring.GpioResetPin = reset;
  wiring.GpioIspPin = boot_enable;
  return wiring;
}

TEST(GpioResetTest, SequencesWriteTheLevelsWithTheirPauses) {
  korvane::Output out;
  struct Row {
    const char* name;
    ResetMode mode;
    std::uint8_t control;
    Events events;
  };
  // A 0 asserts a line and a 1 releases it, so program mode writes gpio27 0 first. In the third
  // row the control flag stays on, yet the pins are still driven. The unopened SerialPort shows
  // that no port is needed.
  const Row kRows[] = {
      {"program mode", ResetMode::ProgramMode, 0,
       {"gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000",
        "gpio27 1", "sleep 100000"}},
      {"run mode leaves boot enable alone", ResetMode::RunMode, 0,
       {"gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000"}},
      {"-control with pins still drives the pins", ResetMode::ProgramMode, 1,
       {"gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000",
        "gpio27 1", "sleep 100000"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The lambda's return value becomes run.ActionStatus. Each row returns ResetTarget's
    // ExitStatus, so 0 means the reset succeeded.
    const PrivateGpioRun run = RunWithPrivateGpioAndPauses({17, 27}, [&](SystemInterface& system) {
      TargetLineOptions wiring = Pins(17, 27);
      wiring.ControlLines = row.control != 0;
      TargetLines lines(system, wiring);
      SerialPort no_port{out, system};
      return ResetTarget(lines, no_port, row.mode).ExitStatus();
    });
    KORVANE_SKIP_IF_GPIO_REFUSED(run);
    EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
    EXPECT_EQ(run.Events, row.events);
    EXPECT_EQ(run.OtherOutput, "");
  }
}

TEST(GpioResetTest, BootHoldOnGpioLines) {
  const PrivateGpioRun run = RunWithPrivateGpioAndPauses({17, 27}, [](SystemInterface& system) {
    korvane::Output out;
    TargetLineOptions wiring = Pins(17, 27);
    wiring.BootHold = true;
    TargetLines lines(system, wiring);
    SerialPort no_port{out, system};
    // Every failing call adds 1, so an ActionStatus of 0 means all five calls succeeded. The
    // second release finds nothing held and adds no events.
    int failures = 0;
    for (const ResetMode mode :
         {ResetMode::ProgramMode, ResetMode::RunMode, ResetMode::ProgramMode}) {
      failures += ResetTarget(lines, no_port, mode).Failed() ? 1 : 0;
    }
    failures += ReleaseBootLoaderEnable(lines, no_port).Failed() ? 1 : 0;
    failures += ReleaseBootLoaderEnable(lines, no_port).Failed() ? 1 : 0;
    return failures;
  });
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Events, (Events{// program mode, boot enable kept low
                                "gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1",
                                "sleep 100000",
                                // run mode: boot enable released just before the pulse
                                "gpio27 1", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1",
                                "sleep 100000",
                                // program mode again, then the end of the run
                                "gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1",
                                "sleep 100000", "gpio27 1", "sleep 100000"}));
}

// Only gpio0's value file exists. No events means that ControlLines alone never writes a GPIO pin,
// pin 0 included. A failed port open returns a nonzero status, so the check fails.
TEST(GpioResetTest, ControlWithoutPinsLeavesGpio0Alone) {
  const PrivateGpioRun run = RunWithPrivateGpioAndPauses({0}, [](SystemInterface& system) {
    korvane::Output out;
    PtyPair pty;
    PortOptions options;
    options.SerialPortName = pty.SlavePath().c_str();
    options.BaudRateText = "115200";
    SerialPort port{out, system};
    if (port.Open(options).Failed()) return 30;
    TargetLineOptions wiring;
    wiring.ControlLines = true;
    TargetLines lines(system, wiring);
    return ResetTarget(lines, port, ResetMode::ProgramMode).ExitStatus() +
           ResetTarget(lines, port, ResetMode::RunMode).ExitStatus();
  });
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Events, Events{});
}

TEST(GpioResetTest, NoControlAndNoPinsOpensNothing) {
  // No value file exists at all: any open would end the run with status 1.
  const PrivateGpioRun run = RunWithPrivateGpioAndPauses({}, [](SystemInterface& system) {
    korvane::Output out;
    // Without pins or control lines, neither reset opens anything. An empty Stderr confirms that
    // no open error was reported.
    TargetLines lines{system, TargetLineOptions{}};
    SerialPort no_port{out, system};
    return ResetTarget(lines, no_port, ResetMode::ProgramMode).ExitStatus() +
           ResetTarget(lines, no_port, ResetMode::RunMode).ExitStatus();
  });
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Events, Events{});
  EXPECT_EQ(run.Stderr, "");
}

TEST(GpioResetTest, MissingValueFileEndsWithStatus1BeforeAnythingIsWritten) {
  korvane::Output out;
  struct Row {
    const char* name;
    std::vector<int> existing;
    ResetMode mode;
    const char* missing_path;
  };
  // Both value files are opened before any write. A missing boot-enable file stops even run mode,
  // which does not pulse that line, and reset is not tried after it.
  const Row kRows[] = {
      {"boot enable missing: the reset line is not tried", {}, ResetMode::ProgramMode,
       "/sys/class/gpio/gpio27/value"},
      {"boot enable missing stops run mode too", {17}, ResetMode::RunMode, "/sys/class/gpio/gpio27/value"},
      {"reset missing", {27}, ResetMode::ProgramMode, "/sys/class/gpio/gpio17/value"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const PrivateGpioRun run =
        RunWithPrivateGpioAndPauses(row.existing, [&](SystemInterface& system) {
          TargetLines lines(system, Pins(17, 27));
          SerialPort no_port{out, system};
          return ResetTarget(lines, no_port, row.mode).ExitStatus();
        });
    KORVANE_SKIP_IF_GPIO_REFUSED(run);
    EXPECT_EQ(run.ActionStatus, kExitGpioFailed);
    // The message names the first missing file with the ENOENT text. The empty event log shows
    // that nothing was written before the failure.
    EXPECT_EQ(run.Stderr, std::string("ERROR: open() for ") + row.missing_path + " failed, " +
                              std::strerror(ENOENT) + "\n");
    EXPECT_EQ(run.Events, Events{});
    EXPECT_EQ(run.OtherOutput, "");
  }
}

}  // namespace
}  // namespace korvane
