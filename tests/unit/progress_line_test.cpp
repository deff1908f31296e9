/*
 * Checks the progress text a transfer prints and how ProgressLine redraws it. ProgressText and
 * FinalProgressText are checked against a table of counts and elapsed times. The fixture points
 * standard output at a raw pseudo-terminal slave and reads back every byte, carriage returns and
 * erase-to-end-of-line codes included. Time comes from a RecordingSystem that the free functions
 * reach through the global fake_system, and it moves only when TimePasses is called.
 */
#include "base/progress_line.h"

#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/debug_output.h"
#include "tests/unit/fake_system.h"
#include "tests/support/pty_pair.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(ProgressTextTest, ShowsShareBytesRateAndTimeLeft) {
  struct Row {
    std::uint64_t done;
    std::uint64_t total;
    nanoseconds elapsed;
    const char* text;
  };
  // Worked row: 27648 of 65536 is 42.2%, shown as 42; 27648 bytes in 5 s is 5529.6, shown as 5529
  // B/s; the 37888 bytes left take 6.85 s at that rate, shown as 7. 59 s reads as 59 s, while 600
  // s reads as 10:00.
  const Row kRows[] = {
      {0, 65536, nanoseconds(0), "Writing   0% 0 of 65536 bytes"},
      {512, 65536, milliseconds(10), "Writing   0% 512 of 65536 bytes"},  // too soon for a rate
      {27648, 65536, seconds(5), "Writing  42% 27648 of 65536 bytes, 5529 B/s, 7 s left"},
      {1000, 601000, seconds(1), "Writing   0% 1000 of 601000 bytes, 1000 B/s, 10:00 left"},
      {1000, 60000, seconds(1), "Writing   1% 1000 of 60000 bytes, 1000 B/s, 59 s left"},
      {65536, 65536, seconds(4), "Writing 100% 65536 of 65536 bytes, 16384 B/s, 0 s left"},
      {0, 0, seconds(1), "Writing 100% 0 of 0 bytes"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ProgressText("Writing", row.done, row.total, row.elapsed), row.text);
  }
}

TEST(ProgressTextTest, LastLineGivesTheTotalTimeInTenthsOfASecond) {
  // 11649 ms shows as 11.6 and 1950 ms as 2.0, so the tenths are rounded; 62000 bytes over 11.649
  // s give 5322 B/s, and with no elapsed time the rate is left out.
  EXPECT_EQ(FinalProgressText("Verifying", 62000, 62000, milliseconds(11649)),
            "Verifying 100% 62000 of 62000 bytes, 5322 B/s, done in 11.6 s");
  EXPECT_EQ(FinalProgressText("Writing", 100, 100, milliseconds(1950)),
            "Writing 100% 100 of 100 bytes, 51 B/s, done in 2.0 s");
  EXPECT_EQ(FinalProgressText("Writing", 100, 100, milliseconds(0)),
            "Writing 100% 100 of 100 bytes, done in 0.0 s");
}

// The clock the line reads in these tests, through the system seam: moved
// by hand.
testing::RecordingSystem* fake_system = nullptr;
// Works only while a ProgressLineTest exists, because its constructor sets fake_system and its
// destructor clears it.
void TimePasses(nanoseconds by) { fake_system->Advance(by); }

// Standard output on the slave of a raw pseudo-terminal for the test's body,
// so that the program sees a terminal and the test reads exactly what was
// written.
class ProgressLineTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;

  ProgressLineTest() {
    fake_system = &system_;
    termios raw = pty_.SlaveSettings();
    ::cfmakeraw(&raw);
    ::tcsetattr(pty_.Slave(), TCSANOW, &raw);
  }
  ~ProgressLineTest() override { fake_system = nullptr; }

  template <typename Body>
  std::string OnTerminal(int level, Body body) {
    const ScopedDebugLevel level_guard(out, level);
    // Flushed before the swap so earlier buffered text does not land on the terminal, and flushed
    // again after the body so all of the body's text does.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pty_.Slave(), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // Reads the master side until 200 ms pass with nothing new.
    return pty_.PeerReadUntilQuiet(std::chrono::milliseconds(200));
  }

  template <typename Body>
  std::string Piped(int level, Body body) {
    const ScopedDebugLevel level_guard(out, level);
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
  }

  testing::PtyPair pty_;

 private:
  testing::RecordingSystem system_;
};

// What a transfer prints around its progress: dots and a sector line.
void Transfer(korvane::Output& out, bool fail) {
  out.Printf(2, "Intro\n");
  {
    ProgressLine progress(out, *fake_system, "Writing", 2048);
    out.Printf(2, "Sector 1: ..");
    TimePasses(seconds(1));
    progress.Advance(1024);
    out.Printf(2, ".\n");
    if (fail) {
      out.Printf(1, "Wrong answer on Write-Command\n");
    } else {
      // Total elapsed 2.049 s: 2048 bytes give 999.5, shown as 999 B/s, and the last line reads
      // done in 2.0 s.
      TimePasses(milliseconds(1049));
      progress.Advance(1024);
      progress.Finish();
    }
  }
  out.Printf(2, "Done\n");
}

TEST_F(ProgressLineTest, OnATerminalAtLevel2OneRedrawnLineStandsInForTheDots) {
  EXPECT_EQ(OnTerminal(2, [this] { Transfer(out, false); }),
            "Intro\n"
            "\rWriting   0% 0 of 2048 bytes\x1b[K"
            "\rWriting  50% 1024 of 2048 bytes, 1024 B/s, 1 s left\x1b[K"
            "\rWriting 100% 2048 of 2048 bytes, 999 B/s, 0 s left\x1b[K"
            "\rWriting 100% 2048 of 2048 bytes, 999 B/s, done in 2.0 s\x1b[K\n"
            "Done\n");
  EXPECT_FALSE(out.MidLine());
}

TEST_F(ProgressLineTest, AMessageDuringTheLineStartsBelowIt) {
  // The level 1 message starts with a newline so it does not overwrite the unfinished progress
  // line, and nothing more of that line is drawn after it.
  EXPECT_EQ(OnTerminal(2, [this] { Transfer(out, true); }),
            "Intro\n"
            "\rWriting   0% 0 of 2048 bytes\x1b[K"
            "\rWriting  50% 1024 of 2048 bytes, 1024 B/s, 1 s left\x1b[K"
            "\nWrong answer on Write-Command\n"
            "Done\n");
}

TEST_F(ProgressLineTest, PipedOutputOrAnotherLevelKeepsTheDots) {
  EXPECT_EQ(Piped(2, [this] { Transfer(out, false); }), "Intro\nSector 1: ...\nDone\n");
  // At level 3 the dots print even on a terminal, and at level 1 only the level 1 message shows.
  EXPECT_EQ(OnTerminal(3, [this] { Transfer(out, false); }), "Intro\nSector 1: ...\nDone\n");
  EXPECT_EQ(OnTerminal(1, [this] { Transfer(out, true); }), "Wrong answer on Write-Command\n");
}

}  // namespace
}  // namespace korvane
