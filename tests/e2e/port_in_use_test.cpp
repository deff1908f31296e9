// Two korvane processes on one port: the second is turned away while the
// first holds it, and gets it once the first has gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/harness.h"
#include "tests/support/pty_pair.h"

namespace korvane::e2e {
namespace {

using testing::ChildOptions;
using testing::PtyPair;

TEST(PortInUse, SecondProgramOnAPortInUseEndsWithStatus2) {
  PtyPair port;
  ScopedTempDir directory;
  ChildOptions options;
  options.working_directory = directory.Path();
  options.close_in_child = {port.Master()};
  const auto first = StartKorvane({"-termonly", port.SlavePath(), "115200", "12000"}, options);
  ASSERT_TRUE(first->WaitForStdout("Terminal started", milliseconds(20000)))
      << first->StdoutSoFar();

  const ProcessResult second = RunKorvane({"-termonly", port.SlavePath(), "115200", "12000"},
                                          milliseconds(20000), directory.Path());
  EXPECT_FALSE(second.timed_out);
  EXPECT_EQ(second.exit_status, 2);
  EXPECT_EQ(second.out, "korvane version 1.97\nCan't open COM-Port " + port.SlavePath() +
                            " ! (Error: 11d (0xB))\nCOM-Port " + port.SlavePath() +
                            " is in use by another program\n");

  // The first is undisturbed: the target still reaches it.
  port.PeerWrite("still here\r\n");
  EXPECT_TRUE(first->WaitForStdout("still here\r\n")) << first->StdoutSoFar();
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Collect().ShellStatus(), 128 + SIGTERM);

  // Free again: the next run gets past the lock (and stops at the speed, 3).
  const ProcessResult third = RunKorvane({"-termonly", port.SlavePath(), "299", "12000"},
                                         milliseconds(20000), directory.Path());
  EXPECT_EQ(third.exit_status, 3) << third.out;
}

}  // namespace
}  // namespace korvane::e2e
