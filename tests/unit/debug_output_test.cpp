#include "base/debug_output.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

class DebugOutputTest : public ::testing::Test {
 protected:

 private:
  ScopedDebugLevel debug_level_guard_;
};

TEST_F(DebugOutputTest, MessageShowsWhenItsLevelIsAtOrBelowTheDebugLevel) {
  struct Row {
    int debug;
    int level;
    bool shown;
  };
  constexpr Row kRows[] = {{0, 1, false}, {1, 1, true}, {2, 1, true},  {2, 2, true},
                           {2, 3, false}, {5, 5, true}, {4, 5, false}, {-1, 0, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE("debug " + std::to_string(row.debug) + " level " + std::to_string(row.level));
    SetDebugLevel(row.debug);
    ::testing::internal::CaptureStdout();
    DebugPrintf(row.level, "x%d", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.shown ? "x7" : "");
  }
  SetDebugLevel(5);
  DebugPrintf(5, "\n");
}

// Dots at level 2 leave the line open: an error starts below them, a
// continuation that begins with a blank stays on their line, and a message
// of the same level goes on where the dots stand.
TEST_F(DebugOutputTest, AnErrorBehindADotsLineStartsOnALineOfItsOwn) {
  struct Row {
    const char* name;
    int level;
    const char* message;
    const char* shown;
  };
  const Row kRows[] = {
      {"an error", 1, "Wrong answer on Copy-Command\n", "Sector 1: ..\nWrong answer on Copy-Command\n"},
      {"a continuation", 1, " no answer on '?'\n", "Sector 1: .. no answer on '?'\n"},
      {"more progress", 2, "OK\n", "Sector 1: ..OK\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SetDebugLevel(2);
    ::testing::internal::CaptureStdout();
    DebugPrintf(2, "Sector 1: ");
    DebugPrintf(2, ".");
    DebugPrintf(2, ".");
    DebugPrintf(row.level, "%s", row.message);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.shown);
  }
}

// At level 0 the level-1 messages wait for the end of a failed run.
TEST_F(DebugOutputTest, LevelZeroHoldsTheErrorsForAFailedRun) {
  DiscardHeldMessages();
  SetDebugLevel(0);
  ::testing::internal::CaptureStdout();
  DebugPrintf(1, "Unknown command line option: \"%s\"\n", "-bogus");
  DebugPrintf(2, "progress\n");
  DebugPrintf(1, "cut short");
  const std::string while_running = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  PrintHeldMessages();
  PrintHeldMessages();
  EXPECT_EQ(while_running, "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unknown command line option: \"-bogus\"\ncut short\n");
  SetDebugLevel(0);
  DebugPrintf(1, "forgotten\n");
  DiscardHeldMessages();
  ::testing::internal::CaptureStdout();
  PrintHeldMessages();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DebugOutputTest, PercentSignInAnArgumentIsNotInterpretedAgain) {
  SetDebugLevel(2);
  ::testing::internal::CaptureStdout();
  DebugPrintf(1, "Unknown command line option: \"%s\"\n", "-x%s%n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown command line option: \"-x%s%n\"\n");
}

TEST_F(DebugOutputTest, MessagesOf2000CharactersAndMoreArePrintedWhole) {
  SetDebugLevel(2);
  for (std::size_t length : {1998U, 1999U, 2000U, 2001U, 70000U}) {
    SCOPED_TRACE(length);
    const std::string argument(length, 'a');
    ::testing::internal::CaptureStdout();
    DebugPrintf(2, "[%s]", argument.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[" + argument + "]");
  }
}

TEST_F(DebugOutputTest, DumpStringShowsPrintableBytesAndHexForTheRest) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* expected;
  };
  const Row kRows[] = {
      {"empty", "", "P: ''\n"},
      {"line", std::string("OK\r\n"), "P: 'OK(0D)(0A)'\n"},
      {"edges", std::string("\x20\x7E\x7F\x80", 4), "P: ' ~(7F)(80)'\n"},
      {"nul and ff", std::string("\x00\xFF", 2), "P: '(00)(FF)'\n"},
  };
  SetDebugLevel(3);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStdout();
    DumpString(3, row.bytes.data(), row.bytes.size(), "P: ");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.expected);
  }
}

TEST_F(DebugOutputTest, DumpIsShownWholeOrNotAtAll) {
  SetDebugLevel(2);
  ::testing::internal::CaptureStdout();
  DumpString(3, "abc", 3, "Answer(Length=3): ");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace korvane
