// The notice a signal prints while an InterruptNotice is held: each case
// runs in a child that SIGTERM then ends (nothing of the run's settings is
// there to put back, so the signal ends it as it would have).
#include "process/settings_restore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <utility>

#include "base/debug_output.h"
#include "os/posix_system.h"
#include "tests/support/child_process.h"

namespace korvane {
namespace {

using testing::ChildResult;
using testing::RunInChild;

// Each row runs in its own child process, so the SIGTERM it raises ends only that child. The
// parent checks three things: the child did not exit normally, it died by SIGTERM, and its stdout
// is exactly the row's expected text, which may be empty.
TEST(InterruptNoticeTest, TheNoticeInForceIsTheInnermostHeld) {
  struct Row {
    const char* name;
    std::function<void()> body;  // raises SIGTERM at the point of interest
    const char* printed;
  };
  const Row kRows[] = {
      {"held", [] {
         const InterruptNotice notice("held\n");
         std::raise(SIGTERM);
       },
       "held\n"},
      {"gone with its holder", [] {
         { const InterruptNotice notice("gone\n"); }
         // The notice lived only inside the inner block, which has ended before the raise, so
         // nothing is expected on stdout.
         std::raise(SIGTERM);
       },
       ""},
      {"changed while held", [] {
         InterruptNotice notice("first\n");
         // Change replaces the text of the notice while its holder is still alive, so only the
         // second text is printed.
         notice.Change("second\n");
         std::raise(SIGTERM);
       },
       "second\n"},
      {"an inner holder gives the outer one's back", [] {
         // The inner holder is gone before the raise, and the expected "outer" shows that its
         // destruction restores the outer notice rather than clearing it.
         const InterruptNotice outer("outer\n");
         { const InterruptNotice inner("inner\n"); }
         std::raise(SIGTERM);
       },
       "outer\n"},
      {"a moved-from holder leaves the notice to the new one", [] {
         std::optional<InterruptNotice> first(std::in_place, "moved\n");
         const InterruptNotice second(std::move(*first));
         // Destroying the moved-from holder must leave the notice that `second` now holds in
         // force, as the expected "moved" shows.
         first.reset();
         std::raise(SIGTERM);
       },
       "moved\n"},
      {"the free functions still work beside it", [] {
         RememberInterruptNotice("by hand\n");
         // The hand-set notice is forgotten before the holder is made, so only the holder's text
         // is expected.
         ForgetInterruptNotice();
         const InterruptNotice notice("guarded\n");
         std::raise(SIGTERM);
       },
       "guarded\n"},
  };
  Output out;
  out.SetLevel(1);
  PosixSystem system;
  SignalSnapshot snapshot(out, system, nullptr);
  // The snapshot stays held for the whole loop, so every child runs while it is held.
  const SnapshotHeldForSignals held(snapshot);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ChildResult result = RunInChild([&] {
      row.body();
      return 0;
    });
    EXPECT_FALSE(result.Exited);
    EXPECT_EQ(result.TermSignal, SIGTERM);
    EXPECT_EQ(result.Stdout, row.printed);
  }
}

// This test checks the same nesting in-process by querying InterruptNoticeInForce: it returns the
// innermost live holder's text, or nullptr when no holder is alive.
TEST(InterruptNoticeTest, NoNoticeIsInForceOnceTheHoldersAreGone) {
  Output out;
  out.SetLevel(1);
  PosixSystem system;
  SignalSnapshot snapshot(out, system, nullptr);
  const SnapshotHeldForSignals held(snapshot);
  ASSERT_EQ(InterruptNoticeInForce(), nullptr);
  {
    const InterruptNotice outer("outer\n");
    {
      const InterruptNotice inner("inner\n");
      EXPECT_STREQ(InterruptNoticeInForce(), "inner\n");
    }
    EXPECT_STREQ(InterruptNoticeInForce(), "outer\n");
  }
  // Once both holders are gone, no notice is in force, just as at the start.
  EXPECT_EQ(InterruptNoticeInForce(), nullptr);
}

}  // namespace
}  // namespace korvane
