// The reset sequences on a GPIO character device, through the system seam:
// the chip is a plain file whose ioctls a fake kernel answers, with the same
// events and expectations as the sysfs value files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "front/run_sequence.h"
#include "reset/target_reset.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/unit/fake_system.h"

namespace korvane {
namespace {

using Events = std::vector<std::string>;
using testing::PtyPair;
using testing::RecordingSystem;
using testing::ScopedTempDir;

// A GPIO chip as the kernel answers it. A line request hands out the write
// end of a pipe, so the test sees the request closed (end of file on the
// read end); levels and pauses land in one event log as "gpio<offset>
// <level>" and "sleep <us>". Nobody answers on a port, so its waits run
// out at once.
class FakeGpioChip final : public RecordingSystem {
 public:
  FakeGpioChip() : RecordingSystem(0) {
    on_sleep = [this](std::uint32_t us) { events.push_back("sleep " + std::to_string(us)); };
  }
  ~FakeGpioChip() override {
    if (released_read_fd_ >= 0) ::close(released_read_fd_);
  }

  int GpioIoctl(int fd, unsigned long request, void* argument) override {
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
      if (chip_info_refusal != 0) return chip_info_refusal;
      auto* info = static_cast<gpiochip_info*>(argument);
      std::strcpy(info->name, "gpiochip3");
      std::strcpy(info->label, "test-chip");
      info->lines = lines;
      return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) {
      ++requests;
      if (request_refusal != 0) return request_refusal;
      auto* line_request = static_cast<gpio_v2_line_request*>(argument);
      last_request = *line_request;
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
      released_read_fd_ = ends[0];
      request_fd_ = ends[1];
      line_request->fd = ends[1];
      return 0;
    }
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
      EXPECT_EQ(fd, request_fd_);
      const auto* values = static_cast<gpio_v2_line_values*>(argument);
      for (unsigned i = 0; i < last_request.num_lines; ++i) {
        if (values->mask & (1ULL << i)) {
          events.push_back("gpio" + std::to_string(last_request.offsets[i]) +
                           ((values->bits & (1ULL << i)) ? " 1" : " 0"));
        }
      }
      return 0;
    }
    ADD_FAILURE() << "unexpected GPIO ioctl " << request;
    return EINVAL;
  }

  // The line request was closed, by the code or by a process ending.
  bool Released() const {
    if (released_read_fd_ < 0) return false;
    char byte;
    return ::read(released_read_fd_, &byte, 1) == 0;
  }

  Events Take() { return std::exchange(events, {}); }

  Events events;
  unsigned lines = 32;
  int chip_info_refusal = 0;
  int request_refusal = 0;
  int requests = 0;
  gpio_v2_line_request last_request{};

 private:
  int released_read_fd_ = -1;
  int request_fd_ = -1;
};

class GpioChipResetTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  void SetUp() override { std::ofstream(chip_path_).put('\0'); }

  TargetLineOptions Wiring(int reset, int boot_enable) const {
    TargetLineOptions wiring;
    wiring.GpioChip = chip_path_.c_str();
    wiring.GpioResetPin = reset;
    wiring.GpioIspPin = boot_enable;
    return wiring;
  }

  ScopedTempDir directory_;
  std::string chip_path_ = directory_.File("gpiochip3");
  FakeGpioChip chip_;
  SerialPort no_port_{out, chip_};
};

TEST_F(GpioChipResetTest, SequencesDriveTheLinesLikeTheSysfsFiles) {
  struct Row {
    const char* name;
    ResetMode mode;
    std::uint8_t control;
    Events events;
  };
  const Row kRows[] = {
      {"program mode",
       ResetMode::ProgramMode,
       0,
       {"gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000",
        "gpio27 1", "sleep 100000"}},
      {"run mode leaves boot enable alone",
       ResetMode::RunMode,
       0,
       {"gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000"}},
      {"-control with pins still drives the pins",
       ResetMode::ProgramMode,
       1,
       {"gpio27 0", "sleep 100000", "gpio17 0", "sleep 500000", "gpio17 1", "sleep 100000",
        "gpio27 1", "sleep 100000"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    {
      TargetLineOptions wiring = Wiring(17, 27);
      wiring.ControlLines = row.control != 0;
      TargetLines lines(chip_, wiring);
      EXPECT_FALSE(ResetTarget(lines, no_port_, row.mode).Failed());
      EXPECT_EQ(chip_.Take(), row.events);
      EXPECT_FALSE(chip_.Released());
    }
    EXPECT_TRUE(chip_.Released());
  }
  // Both lines in one request, as outputs of consumer "korvane", both
  // released (high) from the start.
  const gpio_v2_line_request& request = chip_.last_request;
  EXPECT_STREQ(request.consumer, "korvane");
  ASSERT_EQ(request.num_lines, 2U);
  EXPECT_EQ(request.offsets[0], 27U);
  EXPECT_EQ(request.offsets[1], 17U);
  EXPECT_EQ(request.config.flags, GPIO_V2_LINE_FLAG_OUTPUT);
  ASSERT_EQ(request.config.num_attrs, 1U);
  EXPECT_EQ(request.config.attrs[0].attr.id, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES);
  EXPECT_EQ(request.config.attrs[0].attr.values, 3U);
  EXPECT_EQ(request.config.attrs[0].mask, 3U);
}

TEST_F(GpioChipResetTest, BootHoldKeepsOneRequestUntilTheEnd) {
  {
    TargetLineOptions wiring = Wiring(0, 65535);
    wiring.BootHold = true;
    chip_.lines = 65536;
    TargetLines lines(chip_, wiring);
    for (const ResetMode mode :
         {ResetMode::ProgramMode, ResetMode::RunMode, ResetMode::ProgramMode}) {
      EXPECT_FALSE(ResetTarget(lines, no_port_, mode).Failed());
    }
    EXPECT_FALSE(ReleaseBootLoaderEnable(lines, no_port_).Failed());
    EXPECT_FALSE(ReleaseBootLoaderEnable(lines, no_port_).Failed());
    EXPECT_EQ(chip_.requests, 1);
    EXPECT_FALSE(chip_.Released());
  }
  EXPECT_TRUE(chip_.Released());
  EXPECT_EQ(
      chip_.Take(),
      (Events{// program mode, boot enable kept low
              "gpio65535 0", "sleep 100000", "gpio0 0", "sleep 500000", "gpio0 1", "sleep 100000",
              // run mode: boot enable released just before the pulse
              "gpio65535 1", "sleep 100000", "gpio0 0", "sleep 500000", "gpio0 1", "sleep 100000",
              // program mode again, then the end of the run
              "gpio65535 0", "sleep 100000", "gpio0 0", "sleep 500000", "gpio0 1", "sleep 100000",
              "gpio65535 1", "sleep 100000"}));
}

TEST_F(GpioChipResetTest, AChipOrLinesThatCannotBeHadEndTheRunBeforeAnythingIsDriven) {
  struct Row {
    const char* name;
    const char* chip;  // nullptr: the test's chip file
    unsigned lines;
    int chip_info_refusal;
    int request_refusal;
    int status;
    std::string message;
  };
  const std::string chip = chip_path_;
  const Row kRows[] = {
      {"no such chip", "/nonexistent/gpiochip9", 32, 0, 0, kExitGpioChipUnavailable,
       std::string("ERROR: GPIO chip /nonexistent/gpiochip9: ") + std::strerror(ENOENT) + "\n"},
      {"a file that is no GPIO chip", nullptr, 32, ENOTTY, 0, kExitGpioChipUnavailable,
       "ERROR: GPIO chip " + chip + ": not a GPIO character device\n"},
      {"a line beyond the chip", nullptr, 27, 0, 0, kExitGpioLinesRefused,
       "ERROR: GPIO chip " + chip + " (test-chip) has lines 0 to 26: there is no line 27\n"},
      {"lines in use", nullptr, 32, 0, EBUSY, kExitGpioLinesRefused,
       "ERROR: GPIO chip " + chip +
           " (test-chip) refused lines 17 and 27 as outputs: a line is in use by another "
           "program or driver\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    chip_.lines = row.lines;
    chip_.chip_info_refusal = row.chip_info_refusal;
    chip_.request_refusal = row.request_refusal;
    TargetLineOptions wiring = Wiring(17, 27);
    if (row.chip != nullptr) wiring.GpioChip = row.chip;
    TargetLines lines(chip_, wiring);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ResetTarget(lines, no_port_, ResetMode::ProgramMode).ExitStatus(), row.status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(chip_.Take(), Events{});
  }
}

// A whole run that finds no target: the sequences are played, and the
// request is closed by the time the run has ended.
TEST_F(GpioChipResetTest, TheRunReleasesTheLinesAtItsEnd) {
  PtyPair pty;
  RunOptions run;
  run.ProgramChip = false;
  run.Download.DetectOnly = true;
  run.Download.SyncAttempts = 1;
  run.Port.SerialPortName = pty.SlavePath().c_str();
  run.Port.BaudRateText = "115200";
  run.Lines = Wiring(5, 6);
  out.SetLevel(0);
  EXPECT_EQ(PerformActions(out, chip_, run), Result::Failure(Reason::NoSync).ExitStatus());
  EXPECT_EQ(chip_.requests, 1);
  EXPECT_TRUE(chip_.Released());
  const Events events = chip_.Take();
  ASSERT_GE(events.size(), 2U);
  EXPECT_EQ(Events(events.begin(), events.begin() + 2), (Events{"gpio6 0", "sleep 100000"}));
}

}  // namespace
}  // namespace korvane
