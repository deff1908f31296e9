// korvane itself against korvane-sim: the smallest run that reaches the
// serial layer.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

TEST(KorvaneSmoke, UnsupportedBaudRateEndsWithStatus3) {
  auto sim = SimProcess::Start({"--part=LPC1768"}, milliseconds(30000));
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  const ProcessResult run =
      RunKorvane({"-detectonly", sim->Device(), "4000001", "12000"}, milliseconds(30000));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 3) << run.out << run.err;
  // The port was refused before anything reached the target.
  sim->Stop();
  EXPECT_EQ(sim->Results().Count("sync"), 0u);
}

const std::string kExample = KORVANE_TEST_DATA_DIR "/../../examples/lpc1768-blinky.hex";

// The README's main job: the bundled example onto a simulated LPC1768, with
// verification; the simulator checks its flash against the image.
TEST(KorvaneMainJob, FlashesTheExampleOntoAnLpc1768) {
  auto sim = SimProcess::Start({"--part=LPC1768", "--once", "--expect=" + kExample});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  const ProcessResult run = RunKorvane({"-Verify", kExample, sim->Device(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Download Finished and Verified correct"), std::string::npos) << run.out;
  const ProcessResult ended = sim->Wait();
  EXPECT_EQ(ended.exit_status, 0) << ended.err;
  const SimResults results = sim->Results();
  EXPECT_EQ(results.Lines("go"), std::vector<std::string>{"0x00000100 T valid=1"});
  EXPECT_EQ(results.Lines("verdict"),
            std::vector<std::string>{"match bytes=5392 differing=0 outside=0"});
  EXPECT_EQ(results.Count("violation"), 0u);
}

TEST(KorvaneMainJob, FlashesTheExampleOntoAnAduc7026) {
  auto sim = SimProcess::Start({"--aduc", "--once", "--expect=" + kExample});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  const ProcessResult run =
      RunKorvane({"-ADARM", kExample, sim->Device(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const ProcessResult ended = sim->Wait();
  EXPECT_EQ(ended.exit_status, 0) << ended.err;
  const SimResults results = sim->Results();
  EXPECT_EQ(results.Lines("verdict"),
            std::vector<std::string>{"match bytes=5392 differing=0 outside=0"});
  EXPECT_EQ(results.Lines("packet").front(), "ACK E 0x00000000 1");
}

}  // namespace
}  // namespace korvane::e2e
