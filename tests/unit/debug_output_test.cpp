/*
 * Tests korvane::Output by capturing stdout around each call and comparing the exact text. Printf
 * shows a message only when its level is at or below the level given to SetLevel. A level-2 line
 * of progress dots stays open until an error, a continuation or more progress decides where the
 * next text goes. At level 0, level-1 messages are held until PrintHeldMessages or dropped by
 * DiscardHeldMessages, while DumpString prints a buffer as quoted text with hex for unprintable
 * bytes.
 */
#include "base/debug_output.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// gtest builds a fresh fixture for each test, so each test starts from a new Output and sets its
// own level before printing.
class DebugOutputTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;

 private:
};

TEST_F(DebugOutputTest, MessageShowsWhenItsLevelIsAtOrBelowTheDebugLevel) {
  struct Row {
    int debug;
    int level;
    bool shown;
  };
  // Row {0, 1, false}: at debug level 0 a level-1 message does not reach stdout while running,
  // since it is held instead. Row {-1, 0, false}: a negative debug level hides even level 0.
  constexpr Row kRows[] = {{0, 1, false}, {1, 1, true}, {2, 1, true},  {2, 2, true},
                           {2, 3, false}, {5, 5, true}, {4, 5, false}, {-1, 0, false}};
  for (const Row& row : kRows) {
    // Labels a failing expectation with the row's two levels, since the loop alone would not say
    // which row failed.
    SCOPED_TRACE("debug " + std::to_string(row.debug) + " level " + std::to_string(row.level));
    out.SetLevel(row.debug);
    ::testing::internal::CaptureStdout();
    out.Printf(row.level, "x%d", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.shown ? "x7" : "");
  }
  // Prints a newline at a level that shows, closing the line that the "x7" rows left open.
  out.SetLevel(5);
  out.Printf(5, "\n");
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
    out.SetLevel(2);
    ::testing::internal::CaptureStdout();
    // The prefix and both dots are level 2 and end without a newline, so the line is still open
    // when the row's message arrives.
    out.Printf(2, "Sector 1: ");
    out.Printf(2, ".");
    out.Printf(2, ".");
    // Passed through "%s" so the message's own text is never read as a format.
    out.Printf(row.level, "%s", row.message);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.shown);
  }
}

// At level 0 the level-1 messages wait for the end of a failed run.
TEST_F(DebugOutputTest, LevelZeroHoldsTheErrorsForAFailedRun) {
  // Drops anything held before, so the check below sees only this test's messages.
  out.DiscardHeldMessages();
  out.SetLevel(0);
  ::testing::internal::CaptureStdout();
  out.Printf(1, "Unknown command line option: \"%s\"\n", "-bogus");
  out.Printf(2, "progress\n");
  // Has no newline of its own, yet is printed below with one added.
  out.Printf(1, "cut short");
  const std::string while_running = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  out.PrintHeldMessages();
  // The second call adds nothing to the capture, so printing the held messages also empties the
  // hold.
  out.PrintHeldMessages();
  EXPECT_EQ(while_running, "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unknown command line option: \"-bogus\"\ncut short\n");
  // A held message that is discarded is never printed.
  out.SetLevel(0);
  out.Printf(1, "forgotten\n");
  out.DiscardHeldMessages();
  ::testing::internal::CaptureStdout();
  out.PrintHeldMessages();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DebugOutputTest, PercentSignInAnArgumentIsNotInterpretedAgain) {
  out.SetLevel(2);
  ::testing::internal::CaptureStdout();
  // The argument holds "%s%n", and the expected text shows it copied through unchanged.
  out.Printf(1, "Unknown command line option: \"%s\"\n", "-x%s%n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown command line option: \"-x%s%n\"\n");
}

TEST_F(DebugOutputTest, MessagesOf2000CharactersAndMoreArePrintedWhole) {
  out.SetLevel(2);
  // Lengths just under, at and just over 2000, plus one far beyond, to show that no length is cut.
  for (std::size_t length : {1998U, 1999U, 2000U, 2001U, 70000U}) {
    SCOPED_TRACE(length);
    const std::string argument(length, 'a');
    ::testing::internal::CaptureStdout();
    out.Printf(2, "[%s]", argument.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[" + argument + "]");
  }
}

TEST_F(DebugOutputTest, DumpStringShowsPrintableBytesAndHexForTheRest) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* expected;
  };
  // The "edges" row shows the printable range: 0x20 and 0x7E print as themselves, while 0x7F and
  // 0x80 print as (7F) and (80). An empty buffer prints just the two quotes.
  const Row kRows[] = {
      {"empty", "", "P: ''\n"},
      {"line", std::string("OK\r\n"), "P: 'OK(0D)(0A)'\n"},
      {"edges", std::string("\x20\x7E\x7F\x80", 4), "P: ' ~(7F)(80)'\n"},
      {"nul and ff", std::string("\x00\xFF", 2), "P: '(00)(FF)'\n"},
  };
  out.SetLevel(3);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStdout();
    out.DumpString(3, row.bytes.data(), row.bytes.size(), "P: ");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.expected);
  }
}

TEST_F(DebugOutputTest, DumpIsShownWholeOrNotAtAll) {
  out.SetLevel(2);
  ::testing::internal::CaptureStdout();
  // Level 3 lies above the set level 2, so not even the prefix is printed.
  out.DumpString(3, "abc", 3, "Answer(Length=3): ");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace korvane
