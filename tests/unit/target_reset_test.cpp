#include "serial/target_reset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "front/debug_output.h"
#include "front/status.h"
#include "serial/modem_lines.h"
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
// every pause lands in one event log.
class RecordedModemLines : public ModemLineInterface {
 public:
  explicit RecordedModemLines(Events& events) : events_(events) {}
  int Change(int fd, ModemLineChange change, int lines) override {
    EXPECT_EQ(fd, expected_fd);
    std::string event = change == ModemLineChange::Set ? "set" : "clear";
    if (lines & kModemLineDtr) event += " DTR";
    if (lines & kModemLineRts) event += " RTS";
    events_.push_back(event);
    return refusal;
  }
  int expected_fd = -1;
  int refusal = 0;  // an errno to refuse every change with

 private:
  Events& events_;
};

// A port on a pseudo-terminal whose modem lines and pauses are recorded.
class ModemLineResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = debug_level;
    ResetTargetLineStateForTesting();
    context_.SerialPortName = pty_.SlavePath().c_str();
    context_.BaudRateText = "115200";
    OpenSerialPort(context_);
    modem_.expected_fd = context_.SerialFd;
    system_.on_sleep = [this](std::uint32_t us) { events_.push_back("sleep " + std::to_string(us)); };
    context_.ControlLines = 1;
  }
  void TearDown() override {
    if (context_.SerialFd >= 0) {
      CloseSerialPort(context_);
    }
    ResetTargetLineStateForTesting();
    debug_level = saved_level_;
  }

  Events Take() { return std::exchange(events_, {}); }

  PtyPair pty_;
  IspContext context_;
  Events events_;
  RecordedModemLines modem_{events_};
  RecordingSystem system_;

 private:
  ScopedModemLinesOverride use_modem_{modem_};
  ScopedSystemOverride use_system_{system_};
  int saved_level_ = 2;
};

TEST_F(ModemLineResetTest, SequencesDriveDtrAsResetAndRtsAsBootEnable) {
  struct Row {
    const char* name;
    std::uint8_t swap;
    std::uint8_t invert;
    int mode;
    Events events;
  };
  const Row kRows[] = {
      {"program mode", 0, 0, ProgramMode,
       {"set RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR", "sleep 100000",
        "clear RTS", "sleep 100000"}},
      {"run mode", 0, 0, RunMode, {"set DTR", "sleep 500000", "clear DTR", "sleep 100000"}},
      {"program mode, swapped", 1, 0, ProgramMode,
       {"set DTR", "sleep 100000", "set RTS", "sleep 500000", "clear RTS", "sleep 100000",
        "clear DTR", "sleep 100000"}},
      {"run mode, swapped", 1, 0, RunMode, {"set RTS", "sleep 500000", "clear RTS", "sleep 100000"}},
      {"program mode, inverted", 0, 1, ProgramMode,
       {"clear RTS", "sleep 100000", "clear DTR", "sleep 500000", "set DTR", "sleep 100000",
        "set RTS", "sleep 100000"}},
      {"run mode, swapped and inverted", 1, 1, RunMode,
       {"clear RTS", "sleep 500000", "set RTS", "sleep 100000"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    context_.ControlSwap = row.swap;
    context_.ControlInvert = row.invert;
    ResetTarget(context_, row.mode);
    EXPECT_EQ(Take(), row.events);
    ReleaseBootLoaderEnable(context_);
    EXPECT_EQ(Take(), Events{});
  }
}

TEST_F(ModemLineResetTest, NothingHappensWithoutControlOrPins) {
  context_.ControlLines = 0;
  ResetTarget(context_, ProgramMode);
  ResetTarget(context_, RunMode);
  ReleaseBootLoaderEnable(context_);
  EXPECT_EQ(Take(), Events{});
}

TEST_F(ModemLineResetTest, BootHoldKeepsBootEnableAssertedUntilTheRunModeReset) {
  context_.BootHold = 1;
  ResetTarget(context_, ProgramMode);
  EXPECT_EQ(Take(), (Events{"set RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR",
                            "sleep 100000"}));
  // The synchronisation loop resets again after an unanswered attempt.
  ResetTarget(context_, ProgramMode);
  EXPECT_EQ(Take(), (Events{"set RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR",
                            "sleep 100000"}));
  ResetTarget(context_, RunMode);
  EXPECT_EQ(Take(), (Events{"clear RTS", "sleep 100000", "set DTR", "sleep 500000", "clear DTR",
                            "sleep 100000"}));
  ReleaseBootLoaderEnable(context_);
  EXPECT_EQ(Take(), Events{});
}

TEST_F(ModemLineResetTest, BootHoldWithoutRunModeResetIsReleasedAtTheEndOfTheRun) {
  context_.BootHold = 1;
  context_.ControlInvert = 1;
  ResetTarget(context_, ProgramMode);
  Take();
  ReleaseBootLoaderEnable(context_);
  EXPECT_EQ(Take(), (Events{"set RTS", "sleep 100000"}));
  ReleaseBootLoaderEnable(context_);
  EXPECT_EQ(Take(), Events{});
}

TEST_F(ModemLineResetTest, ClosingThePortAfterAFailedDownloadReleasesAHeldLine) {
  context_.BootHold = 1;
  ResetTarget(context_, ProgramMode);
  Take();
  CloseSerialPort(context_);
  EXPECT_EQ(Take(), (Events{"clear RTS", "sleep 100000"}));
}

TEST_F(ModemLineResetTest, PortWithoutModemLinesWarnsOnceAndTheRunGoesOn) {
  modem_.refusal = ENOTTY;
  debug_level = 1;
  ::testing::internal::CaptureStdout();
  ResetTarget(context_, ProgramMode);
  ResetTarget(context_, ProgramMode);
  ResetTarget(context_, RunMode);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, "Warning: cannot drive the modem lines (DTR/RTS) of " + pty_.SlavePath() +
                        " (" + std::strerror(ENOTTY) + "): the target is not reset by korvane\n");
  EXPECT_EQ(Take(), Events{"set RTS"});  // the one attempt, and no pauses
}

TEST(PseudoTerminalModemLinesTest, TheRealDriverRefusesAndOnlyAWarningFollows) {
  ResetTargetLineStateForTesting();
  PtyPair pty;
  IspContext context;
  context.SerialPortName = pty.SlavePath().c_str();
  context.BaudRateText = "115200";
  context.ControlLines = 1;
  OpenSerialPort(context);
  RecordingSystem system;
  ScopedSystemOverride use(system);
  ::testing::internal::CaptureStdout();
  ResetTarget(context, ProgramMode);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(output.rfind("Warning: cannot drive the modem lines (DTR/RTS) of ", 0), 0U) << output;
  EXPECT_TRUE(system.Sleeps().empty());
  CloseSerialPort(context);
  ResetTargetLineStateForTesting();
}

// GPIO value files for real, in a private mount namespace.
IspContext& PinContext(IspContext& context, int reset, int boot_enable) {
  context.GpioResetPin = static_cast<std::uint8_t>(reset);
  context.GpioIspPin = static_cast<std::uint8_t>(boot_enable);
  return context;
}

TEST(GpioResetTest, SequencesWriteTheLevelsWithTheirPauses) {
  struct Row {
    const char* name;
    int mode;
    std::uint8_t control;
    Events events;
  };
  const Row kRows[] = {
      {"program mode", ProgramMode, 0,
       {"gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000",
        "gpio27 1", "sleep 100000"}},
      {"run mode leaves boot enable alone", RunMode, 0,
       {"gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000"}},
      {"-control with pins still drives the pins", ProgramMode, 1,
       {"gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000",
        "gpio27 1", "sleep 100000"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const PrivateGpioRun run = RunWithPrivateGpioAndPauses({17, 27}, [&] {
      IspContext context;
      PinContext(context, 17, 27).ControlLines = row.control;
      ResetTarget(context, row.mode);
      return 0;
    });
    KORVANE_SKIP_IF_GPIO_REFUSED(run);
    EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
    EXPECT_EQ(run.Events, row.events);
    EXPECT_EQ(run.OtherOutput, "");
  }
}

TEST(GpioResetTest, BootHoldOnGpioLines) {
  const PrivateGpioRun run = RunWithPrivateGpioAndPauses({17, 27}, [] {
    IspContext context;
    PinContext(context, 17, 27).BootHold = 1;
    ResetTarget(context, ProgramMode);
    ResetTarget(context, RunMode);
    ResetTarget(context, ProgramMode);
    ReleaseBootLoaderEnable(context);
    ReleaseBootLoaderEnable(context);
    return 0;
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

TEST(GpioResetTest, ControlWithoutPinsLeavesGpio0Alone) {
  const PrivateGpioRun run = RunWithPrivateGpioAndPauses({0}, [] {
    ResetTargetLineStateForTesting();
    PtyPair pty;
    IspContext context;
    context.SerialPortName = pty.SlavePath().c_str();
    context.BaudRateText = "115200";
    context.ControlLines = 1;
    OpenSerialPort(context);
    ResetTarget(context, ProgramMode);
    ResetTarget(context, RunMode);
    CloseSerialPort(context);
    return 0;
  });
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Events, Events{});
}

TEST(GpioResetTest, NoControlAndNoPinsOpensNothing) {
  // No value file exists at all: any open would end the run with status 1.
  const PrivateGpioRun run = RunWithPrivateGpioAndPauses({}, [] {
    IspContext context;
    ResetTarget(context, ProgramMode);
    ResetTarget(context, RunMode);
    return 0;
  });
  KORVANE_SKIP_IF_GPIO_REFUSED(run);
  EXPECT_EQ(run.ActionStatus, 0) << run.Stderr;
  EXPECT_EQ(run.Events, Events{});
  EXPECT_EQ(run.Stderr, "");
}

TEST(GpioResetTest, MissingValueFileEndsWithStatus1BeforeAnythingIsWritten) {
  struct Row {
    const char* name;
    std::vector<int> existing;
    int mode;
    const char* missing_path;
  };
  const Row kRows[] = {
      {"boot enable missing: the reset line is not tried", {}, ProgramMode,
       "/sys/class/gpio/gpio27/value"},
      {"boot enable missing stops run mode too", {17}, RunMode, "/sys/class/gpio/gpio27/value"},
      {"reset missing", {27}, ProgramMode, "/sys/class/gpio/gpio17/value"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const PrivateGpioRun run = RunWithPrivateGpioAndPauses(row.existing, [&] {
      IspContext context;
      PinContext(context, 17, 27);
      ResetTarget(context, row.mode);
      return 0;
    });
    KORVANE_SKIP_IF_GPIO_REFUSED(run);
    EXPECT_EQ(run.ActionStatus, kExitGpioFailed);
    EXPECT_EQ(run.Stderr, std::string("ERROR: open() for ") + row.missing_path + " failed, " +
                              std::strerror(ENOENT) + "\n");
    EXPECT_EQ(run.Events, Events{});
    EXPECT_EQ(run.OtherOutput, "");
  }
}

}  // namespace
}  // namespace korvane
