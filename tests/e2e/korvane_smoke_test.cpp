// korvane itself against korvane-sim: the smallest run that reaches the
// serial layer.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

// Exit status of a korvane whose stage for this run is not built in.
constexpr int kStageUnavailableStatus = 70;

TEST(KorvaneSmoke, UnsupportedBaudRateEndsWithStatus3) {
  auto sim = SimProcess::Start({"--part=LPC1768"}, milliseconds(30000));
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  const ProcessResult run =
      RunKorvane({"-detectonly", sim->Device(), "12345", "12000"}, milliseconds(30000));
  if (run.exit_status == kStageUnavailableStatus) {
    GTEST_SKIP() << "this korvane build cannot run the command line yet: " << run.out;
  }
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 3) << run.out << run.err;
  // The port was refused before anything reached the target.
  sim->Stop();
  EXPECT_EQ(sim->Results().Count("sync"), 0u);
}

}  // namespace
}  // namespace korvane::e2e
