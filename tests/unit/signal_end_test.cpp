// How a signal ends the process once its handler has put things back: the
// handler hands over to the end its SignalSnapshot names (the program's
// is ExitAfterSignal, 128 + the signal); with none, or with nothing to put
// back, the signal ends the process as its default action would. Each
// case runs in a child that SIGTERM then ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "base/debug_output.h"
#include "base/status.h"
#include "process/settings_restore.h"
#include "process/signal_exit.h"
#include "os/posix_system.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane {
namespace {

using testing::ChildResult;
using testing::RunInChild;
using testing::ScopedTempDir;

constexpr int kOwnEndStatus = 42;

void OwnEnd(int signal_number) noexcept { ::_exit(kOwnEndStatus + signal_number); }

// A file for the handler to remove, so that it has something to put back.
bool MakeUnfilledFile(const std::string& path) {
  std::FILE* const file = std::fopen(path.c_str(), "w");
  return file != nullptr && std::fclose(file) == 0;
}

TEST(SignalEndTest, TheEndSetRunsOnceTheHandlerHasPutThingsBack) {
  struct Row {
    const char* name;
    SignalEnd end;
    bool exited;
    int status_or_signal;
  };
  const Row kRows[] = {
      {"the program's end: 128 + the signal", ExitAfterSignal, true, kExitSignalBase + SIGTERM},
      {"an end of one's own", OwnEnd, true, kOwnEndStatus + SIGTERM},
      {"none set: the signal's own action", nullptr, false, SIGTERM},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ScopedTempDir directory;
    const std::string path = directory.File("read-back.bin");
    const ChildResult result = RunInChild([&] {
      const Output out;
      PosixSystem system;
      SignalSnapshot snapshot(out, system, row.end);
      const SnapshotHeldForSignals held(snapshot);
      if (!MakeUnfilledFile(path)) {
        return 99;
      }
      RememberFileToRemove(path.c_str());
      std::raise(SIGTERM);
      return 0;
    });
    ASSERT_NE(result.ExitStatus, 99);
    EXPECT_EQ(result.Exited, row.exited);
    EXPECT_EQ(row.exited ? result.ExitStatus : result.TermSignal, row.status_or_signal);
    EXPECT_FALSE(directory.Read("read-back.bin").has_value()) << "the file was put back first";
  }
}

TEST(SignalEndTest, NothingToPutBackLeavesTheEndToTheSignal) {
  const ChildResult result = RunInChild([] {
    Output out;
    out.SetLevel(1);  // the notice is held, and the handler in place
    PosixSystem system;
    SignalSnapshot snapshot(out, system, ExitAfterSignal);
    const SnapshotHeldForSignals held(snapshot);
    RememberInterruptNotice("not a restore\n");
    std::raise(SIGTERM);
    return 0;
  });
  EXPECT_FALSE(result.Exited);
  EXPECT_EQ(result.TermSignal, SIGTERM);
  EXPECT_EQ(result.Stdout, "not a restore\n");
}

}  // namespace
}  // namespace korvane
