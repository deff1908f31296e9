// The built korvane starts new flash code on every boot ROM, against
// korvane-sim under each reading of the go command below 0x200 on
// Cortex-M, where the boot ROM's vectors lie over the flash in ISP mode: the
// ROM runs the code, refuses the command (ADDR_ERROR), or takes it and jumps
// into its own overlay. With reset lines wired such code is started by a
// reset with the boot-enable line released; without them korvane sends the
// go command and says what a reset does. Every case ends with status 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "tests/support/private_gpio.h"

namespace korvane::e2e {
namespace {

using testing::GpioEvents;
using testing::PrivateGpioRun;
using testing::RunWithPrivateGpio;

constexpr CodeBytes kCodeBytes{3, 1, false};

struct Family {
  const char* name;
  const char* part;
  std::uint32_t flash_base;
  bool cortex_m_overlay;  // a boot ROM lies over the flash's first 512 bytes
  bool go_at_zero;        // flash code is started at its vector table (LPC8xx)
};

constexpr Family kFamilies[] = {
    {"Lpc8xx", "LPC812M101FDH20", 0, true, true},
    {"Lpc11xx", "0x0444102B", 0, true, false},
    {"Lpc17xx", "LPC1768", 0, true, false},
    {"Lpc43xx", "LPC4337", 0x1A000000, false, false},
};

struct GoCase {
  Family family;
  const char* setting;  // --go-below-overlay; nullptr where it does not apply
  bool wired;
  bool entry_below;  // entry 0x101 above the flash base, else 0x401
};

std::string CaseName(const GoCase& test) {
  return std::string(test.family.name) + "_" + (test.setting ? test.setting : "any") + "_" +
         (test.wired ? "Wired" : "Unwired") + "_" + (test.entry_below ? "Below" : "Above") +
         "0x200";
}

void PrintTo(const GoCase& test, std::ostream* out) { *out << CaseName(test); }

std::vector<GoCase> AllCases() {
  std::vector<GoCase> cases;
  for (const Family& family : kFamilies) {
    std::vector<const char*> settings = {"runs", "refused", "overlay"};
    if (!family.cortex_m_overlay) settings = {nullptr};
    for (const char* setting : settings) {
      for (const bool wired : {false, true}) {
        for (const bool below : {true, false}) cases.push_back({family, setting, wired, below});
      }
    }
  }
  return cases;
}

class LpcGoOverlay : public ::testing::TestWithParam<GoCase> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(LpcGoOverlay, StartsOrSaysHow) {
  const GoCase& test = GetParam();
  const std::uint32_t base = test.family.flash_base;
  const std::uint32_t entry = base + (test.entry_below ? 0x101 : 0x401);
  const std::string file = dir_.File("image.hex");
  WriteFile(file, IntelHexText(base, Code(3000, kCodeBytes), 16, entry));
  std::vector<std::string> sim_arguments = {"--part=" + std::string(test.family.part), "--once"};
  if (test.setting != nullptr) {
    sim_arguments.push_back(std::string("--go-below-overlay=") + test.setting);
  }
  auto sim = SimProcess::Start(sim_arguments);
  ASSERT_TRUE(sim && !sim->Device().empty()) << (sim ? sim->Stderr() : "");

  std::vector<std::string> arguments = {file, sim->Device(), "115200", "12000"};
  std::string out;
  int status = -1;
  std::vector<std::string> reset_events;
  if (test.wired) {
    arguments.insert(arguments.begin(), {"-gpiorst17", "-gpioisp27"});
    const PrivateGpioRun run =
        RunWithPrivateGpio({17, 27}, [&](GpioEvents&) -> int { ExecKorvane(arguments); });
    KORVANE_SKIP_IF_GPIO_REFUSED(run);
    out = run.OtherOutput;
    status = run.ActionStatus;
    for (const std::string& event : run.Events) {
      if (event.rfind("gpio17 ", 0) == 0) reset_events.push_back(event.substr(7));
    }
  } else {
    const ProcessResult run = RunKorvane(arguments);
    out = run.out;
    status = run.exit_status;
  }
  sim->Wait();
  const SimResults results = sim->Results();
  const std::vector<std::string> go = results.Lines("go");

  EXPECT_EQ(status, 0) << out;
  const bool under_overlay =
      test.family.cortex_m_overlay && (test.entry_below || test.family.go_at_zero);
  const std::string setting = test.setting != nullptr ? test.setting : "runs";
  if (under_overlay && test.wired) {
    // A reset with the boot-enable line released, no go command.
    EXPECT_TRUE(go.empty());
    EXPECT_FALSE(Contains(out, "Now launching")) << out;
    EXPECT_TRUE(Contains(out, "lies below 0x200, under the boot ROM's overlay, where the go "
                              "command may not start it: a reset of the target starts the new "
                              "code.\n"))
        << out;
    EXPECT_EQ(reset_events, (std::vector<std::string>{"0", "1", "0", "1"}));
  } else if (under_overlay && setting == "refused") {
    EXPECT_TRUE(go.empty());
    EXPECT_TRUE(Contains(out, "Programmed, not started: the boot ROM refused the go command at "))
        << out;
    EXPECT_TRUE(Contains(out, "Reset the part to run the new code.\n")) << out;
  } else if (under_overlay) {
    // Taken: whether it runs no host can tell, and korvane does not claim it.
    ASSERT_EQ(go.size(), 1U);
    EXPECT_EQ(go.front().ends_with(" overlay"), setting == "overlay") << go.front();
    EXPECT_TRUE(Contains(out, "was taken, below 0x200 under the boot ROM's overlay, where some "
                              "boot ROMs do not run the code: a reset of the target starts it "
                              "for certain.\n"))
        << out;
  } else {
    ASSERT_EQ(go.size(), 1U);
    EXPECT_FALSE(go.front().ends_with(" overlay")) << go.front();
    EXPECT_TRUE(Contains(out, "Now launching the brand new code\n")) << out;
    EXPECT_FALSE(Contains(out, "overlay")) << out;
    if (test.wired) {
      EXPECT_EQ(reset_events, (std::vector<std::string>{"0", "1"}));
    }
  }
  EXPECT_FALSE(Contains(out, "Failed to run")) << out;
}

INSTANTIATE_TEST_SUITE_P(Settings, LpcGoOverlay, ::testing::ValuesIn(AllCases()),
                         [](const auto& test_case) { return CaseName(test_case.param); });

}  // namespace
}  // namespace korvane::e2e
