// The whole NXP download against korvane-sim's LPC boot ROM: synchronisation
// with its retries, resets and Escape, confirmation, crystal, unlock, boot
// code version, part identification with one or two words, and a complete
// run from "?" to the go command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/status.h"
#include "console/escape_abort.h"
#include "nxp/operations/lpcprog.h"
#include "reset/modem_lines.h"
#include "tests/support/child_process.h"
#include "tests/unit/lpc_target_fixture.h"
#include "tests/unit/result_printer.h"

namespace korvane {
namespace {

using testing::CodeImage;
using testing::SimEscaped;
using testing::WithVectorChecksum;

// Each sync attempt prints one dot after this line, and " OK" follows once it succeeds.
constexpr const char* kSyncLine = "Synchronizing (ESC to abort)";
// The LPC17xx boot ROM's version lines come as it sends them.
constexpr const char* kIdentified1768 =
    "Read bootcode version: 1\n4\nRead part ID: LPC1768, 512 kiB FLASH / 64 kiB SRAM "
    "(0x26013F37)\n";

// Counts the target resets played on the port's modem lines: each reset
// into the boot loader asserts reset (DTR) once, and resets the target.
class CountingModemLines {
 public:
  // Only setting DTR counts as a reset, and every change reports success by returning 0; other
  // lines and clears are ignored.
  int Change(int, ModemLineChange change, int lines) {
    if (change == ModemLineChange::Set && lines == kModemLineDtr) {
      ++resets;
      // Stays null until StartRom sets it, and TearDown clears it again, so resets that come
      // before or after a run only count.
      if (target != nullptr) {
        target->Reset();
      }
    }
    return 0;
  }
  int resets = 0;
  testing::SimulatedTarget* target = nullptr;
};

// Standard input replaced by a pipe holding the keys typed.
class TypedKeys {
 public:
  // The write end is closed after the keys go in, so reads on standard input see the keys and then
  // end of file.
  explicit TypedKeys(const std::string& keys) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    saved_stdin_ = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    EXPECT_EQ(::write(ends[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ::close(ends[1]);
  }
  // Restores the terminal's standard input, so later tests read what they did before.
  ~TypedKeys() {
    ::dup2(saved_stdin_, STDIN_FILENO);
    ::close(saved_stdin_);
  }
  // A copy would restore and close the same saved descriptor twice.
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;

 private:
  int saved_stdin_ = -1;
};

class LpcDownload : public testing::LpcTargetTest {
 protected:
  void SetUp() override {
    LpcTargetTest::SetUp();
    // Without control lines the download would not reach on_modem_lines, and resets would go
    // uncounted.
    lines_.Wiring.ControlLines = true;  // resets go to the counting modem lines
    // Zeroed for each test, since the fixture object holds the counts.
    modem_lines_.resets = 0;
    keyboard_polls_ = 0;
  }

  void TearDown() override {
    // Cleared before the base teardown, so the counter holds no pointer to the target past it.
    modem_lines_.target = nullptr;
    LpcTargetTest::TearDown();
  }

  // The boot ROM of korvane-sim's `arguments` on the port; the resets on the
  // modem lines reach it. Keys are seen by korvane from its
  // `keys_from_attempt`-th poll of the keyboard.
  void StartRom(const std::vector<std::string>& arguments, int keys_from_attempt = 1) {
    StartTarget(arguments);
    modem_lines_.target = &Target();
    // Each modem-line change from the run goes to the counter, which resets the target on DTR set.
    Target().on_modem_lines = [this](int fd, ModemLineChange change, int lines) {
      return modem_lines_.Change(fd, change, lines);
    };
    // Keyboard polls before the keys_from_attempt-th one report no key; from then on, stdin is
    // polled with a zero timeout and reports a key only if one is waiting. With 3, the first two
    // sync attempts see nothing.
    Target().other_wait = [this, keys_from_attempt](int fd, std::uint32_t) {
      if (++keyboard_polls_ < keys_from_attempt) {
        return 0;
      }
      pollfd entry{fd, POLLIN, 0};
      return ::poll(&entry, 1, 0) == 1 ? 1 : 0;
    };
  }

  // Runs NxpDownload against the ROM; the output is in output_.
  Result Download(const std::vector<std::string>& arguments, int keys_from_attempt = 1) {
    CaptureOutput();
    StartRom(arguments, keys_from_attempt);
    // The console's Escape key, as the run asks it.
    EscapeOnConsole escape(system_);
    // Only the outcome is kept; ResetStartsCode is checked in its own test.
    const Result result = NxpDownload(options_, image_, port_, lines_, facts_, &escape).Outcome;
    output_ = Output();
    // Settled after the output is taken, so the ROM's event and command records are complete
    // before they are checked.
    Target().Settle();
    return result;
  }

  // Sync attempts the ROM saw, answered or not.
  std::size_t SyncsSeen() { return Target().Events("sync").size(); }

  std::string output_;
  CountingModemLines modem_lines_;
  int keyboard_polls_ = 0;
};

TEST_F(LpcDownload, CompleteRunFromSynchronisationToGo) {
  const auto image = CodeImage(6000);
  SetImage(image);
  // The odd entry 0x2C1 is a Thumb entry; it ends as "G 704 T", since 0x2C0 is 704.
  image_.StartAddress = 0x2C1;
  options_.VerifyFlash = true;
  ASSERT_EQ(Download({"--part=LPC1768"}), Result::Success());
  EXPECT_EQ(Target().Events("crystal"), std::vector<std::string>{"12000"});
  // Sector 0 is erased first and written last. Each sector is one write of 4140 bytes (92 UU lines
  // of 45), a copy and a compare. Sector 0's compare leaves out the 512 bytes the boot ROM maps
  // over flash: it starts at 512 and RAM 0x10000400, for 3584 bytes.
  EXPECT_EQ(Target().Commands(),
            (std::vector<std::string>{"U 23130", "K", "J", "P 0 0", "E 0 0", "P 1 1", "E 1 1",
                                      "W 268435968 4140", "P 1 1", "C 4096 268435968 4096",
                                      "M 4096 268435968 4096", "P 0 0", "W 268435968 4140", "P 0 0",
                                      "C 0 268435968 4096", "M 512 268436480 3584", "G 704 T"}));
  EXPECT_EQ(output_,
            std::string(kSyncLine) + ". OK\n" + kIdentified1768 +
                "Will start programming at Sector 1 if possible, and conclude with Sector 0 to "
                "ensure that checksum is written last.\n"
                "Erasing sector 0 first, to invalidate checksum. OK \n"
                "Sector 1: ..." +
                std::string(92, '.') +
                "\n"
                "Sector 0: .." +
                std::string(92, '.') +
                "\n"
                "Download Finished and Verified correct... taking 0 seconds\n"
                "Now launching the brand new code\n");
  // Flash holds the image as WithVectorChecksum gives it for offset 0x1C, which differs from the
  // bytes that were sent.
  EXPECT_EQ(Target().FlashAt(0, 6000), WithVectorChecksum(image, 0x1C));
  EXPECT_EQ(Target().Events("go"), std::vector<std::string>{"0x000002C0 T valid=1"});
  // No resets happen, because the first attempt is answered.
  EXPECT_EQ(modem_lines_.resets, 0);
}

TEST_F(LpcDownload, NulBytesBeforeTheFirstAnswerAreSkipped) {
  options_.DetectOnly = true;
  out.SetLevel(3);
  // The answer is 16 bytes long, with two leading NULs; once they are stripped, 14 remain.
  const std::string answer("\0\0Synchronized\r\n", 16);
  ASSERT_EQ(Download({"--part=LPC1768", "--replace=?:" + SimEscaped(answer) + ":1"}),
            Result::Success());
  // One attempt: its dot, the receive's own dump, the stripped answer.
  EXPECT_NE(output_.find(std::string(kSyncLine) + ".Answer(Length=16): "), std::string::npos)
      << output_;
  EXPECT_NE(output_.find("StrippedAnswer(Length=14): 'Synchronized(0D)(0A)'\n OK\n"),
            std::string::npos)
      << output_;
  EXPECT_EQ(SyncsSeen(), 1U);
}

TEST_F(LpcDownload, UnansweredAttemptsResetTheTargetBeforeTheNext) {
  options_.DetectOnly = true;
  ASSERT_EQ(Download({"--part=LPC1768", "--ignore-sync=3"}), Result::Success());
  // Eight characters follow the sync line: four dots for three ignored attempts and the answered
  // one, then " OK\n".
  EXPECT_EQ(output_.substr(0, std::strlen(kSyncLine) + 8), std::string(kSyncLine) + ".... OK\n");
  // There is one reset for each unanswered attempt, before the next '?'.
  EXPECT_EQ(modem_lines_.resets, 3);
  EXPECT_EQ(Target().Events("sync"),
            (std::vector<std::string>{"ignored", "ignored", "ignored", "answered"}));
}

TEST_F(LpcDownload, SilentTargetUsesUpEveryAttempt) {
  struct Row {
    int attempts;
  };
  // Both a long run and the single-attempt edge are checked; each attempt costs exactly one dot,
  // one reset and one port wait. StartAfresh clears the target between rows.
  for (const Row row : {Row{100}, Row{1}}) {
    SCOPED_TRACE(row.attempts);
    options_.SyncAttempts = row.attempts;
    EXPECT_EQ(Download({"--part=LPC1768", "--ignore-sync=1000"}), Result::Failure(Reason::NoSync));
    EXPECT_EQ(output_, std::string(kSyncLine) +
                           std::string(static_cast<std::size_t>(row.attempts), '.') +
                           " no answer on '?'\n");
    EXPECT_EQ(SyncsSeen(), static_cast<std::size_t>(row.attempts));
    EXPECT_EQ(modem_lines_.resets, row.attempts);
    // One half-second wait per attempt, none of it spent.
    EXPECT_EQ(Target().PortWaits(), row.attempts);
    // NoSync maps to exit status 1.
    EXPECT_EQ(Result::Failure(Reason::NoSync).ExitStatus(), 1);
    StartAfresh();
  }
}

TEST_F(LpcDownload, AnAnswerWithAFurtherLineIsNotASynchronisation) {
  options_.DetectOnly = true;
  // The extra "XYZ" line after "Synchronized" makes the first attempt count as failed; this costs
  // one reset and a second attempt, which is answered (two dots, six characters with " OK\n").
  ASSERT_EQ(Download({"--part=LPC1768", "--replace=?:Synchronized\\r\\nXYZ\\r\\n:1"}),
            Result::Success());
  EXPECT_EQ(output_.substr(0, std::strlen(kSyncLine) + 6), std::string(kSyncLine) + ".. OK\n");
  EXPECT_EQ(modem_lines_.resets, 1);
  EXPECT_EQ(SyncsSeen(), 2U);
}

TEST_F(LpcDownload, EscapeStopsTheLoopBeforeTheNextQuestionMark) {
  // With keys_from_attempt 3, the ESC is seen only at the third poll, after two '?' have gone out,
  // so two dots show and the third '?' is never sent.
  TypedKeys keys("\x1b");
  EXPECT_EQ(Download({"--part=LPC1768", "--ignore-sync=1000"}, 3),
            Result::Failure(Reason::UserAbort));
  EXPECT_EQ(output_, std::string(kSyncLine) + "..\nUser aborted during synchronisation\n");
  EXPECT_EQ(SyncsSeen(), 2U);
  // A user abort maps to exit status 10.
  EXPECT_EQ(Result::Failure(Reason::UserAbort).ExitStatus(), 10);
}

TEST_F(LpcDownload, OtherKeysAreSwallowed) {
  // Neither 'x' nor Ctrl-C stops the run: two ignored attempts and one answered give three dots.
  TypedKeys keys("x\x03");
  options_.DetectOnly = true;
  ASSERT_EQ(Download({"--part=LPC1768", "--ignore-sync=2"}), Result::Success());
  EXPECT_EQ(output_.substr(0, std::strlen(kSyncLine) + 7), std::string(kSyncLine) + "... OK\n");
}

TEST_F(LpcDownload, HandshakeAndIdentificationFailures) {
  struct Row {
    const char* name;
    const char* fault;  // korvane-sim's
    Result failure;
    const char* ending;  // the end of the output
  };
  // In each row one step of the handshake is bent by korvane-sim; only the end of the output is
  // compared, since everything before it is the usual sync line.
  const Row kRows[] = {
      {"confirmation", "--replace=confirm:Synchronized\\r\\nERR\\r\\n",
       Result::Failure(Reason::NoSynchronizedAnswer), " OK\nNo answer on 'Synchronized'\n"},
      {"crystal", "--replace=crystal:12000\\r\\n", Result::Failure(Reason::NoOscillatorAnswer),
       " OK\nNo answer on Oscillator-Command\n"},
      {"unlock", "--fail=U:16", Result::Refused(Step::Unlock, 16),
       " OK\nUnlock-Command:\nINVALID_CODE: Unlock code is invalid.\n"},
      {"boot code version echo", "--replace=K:0\\r\\n1\\r\\n2\\r\\n",
       Result::Failure(Reason::NoBootCodeAnswer),
       "Read bootcode version: no answer on Read Boot Code Version\n"},
      {"part id echo", "--replace=J:X\\r\\n0\\r\\n1\\r\\n", Result::Failure(Reason::NoPartIdAnswer),
       "Read part ID: no answer on Read Part Id\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Download({"--part=LPC1768", row.fault}), row.failure);
    const std::string ending = row.ending;
    ASSERT_GE(output_.size(), ending.size());
    EXPECT_EQ(output_.substr(output_.size() - ending.size()), ending);
    // This gives each row a fresh target and fixture state.
    StartAfresh();
  }
}

TEST_F(LpcDownload, BootCodeVersionWithoutSuccessIsUnknownAndTheRunGoesOn) {
  options_.DetectOnly = true;
  // A result code of 1 on the boot-code read gives "unknown", but identification still goes on and
  // succeeds.
  ASSERT_EQ(Download({"--part=LPC1768", "--fail=K:1"}), Result::Success());
  EXPECT_NE(output_.find("Read bootcode version: unknown\nRead part ID: LPC1768"),
            std::string::npos)
      << output_;
}

TEST_F(LpcDownload, DetectOnlyEndsWithThePartLine) {
  options_.DetectOnly = true;
  ASSERT_EQ(Download({"--part=LPC1768"}), Result::Success());
  EXPECT_EQ(output_, std::string(kSyncLine) + ". OK\n" + kIdentified1768);
  // Detect-only stops after unlock, boot-code version and part ID, and no flash command is sent.
  EXPECT_EQ(Target().Commands(), (std::vector<std::string>{"U 23130", "K", "J"}));
}

TEST_F(LpcDownload, TwoWordIdentification) {
  struct Row {
    const char* name;
    std::vector<std::string> faults;  // korvane-sim's
    Result failure;
    const char* part_line;
  };
  // The second word 4224 is 0x1080; only its low 8 bits (0x80) count, so the part is LPC4312
  // rather than the simulator's LPC4313. Splitting the answer into 18-byte pieces makes the second
  // word arrive in a later read.
  const Row kRows[] = {
      {"both words in one read",
       {},
       Result::Success(),
       "Read part ID: LPC4313, 512 kiB FLASH / 104 kiB SRAM (0xA00BCB3F / 0x00000044 -> "
       "00000044)\n"},
      // Answers in pieces of 18 bytes: the second word is the J answer's second piece.
      {"second word later",
       {"--replace=J:J\\r\\n0\\r\\n2685127487\\r\\n4224\\r\\n:1", "--chunk=18:10"},
       Result::Success(),
       "Read part ID: LPC4312, 512 kiB FLASH / 104 kiB SRAM (0xA00BCB3F / 0x00001080 -> "
       "00000080)\n"},
      {"second word missing",
       {"--replace=J:J\\r\\n0\\r\\n2685127487\\r\\n:1"},
       Result::Failure(Reason::NoPartIdAnswer),
       "Read part ID: incomplete answer on Read Part Id (second configuration word missing)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    options_.DetectOnly = true;
    std::vector<std::string> arguments{"--part=LPC4313"};
    arguments.insert(arguments.end(), row.faults.begin(), row.faults.end());
    // If a J answer has no second word after the first, the run fails with NoPartIdAnswer.
    EXPECT_EQ(Download(arguments), row.failure);
    const std::string line = row.part_line;
    ASSERT_GE(output_.size(), line.size());
    EXPECT_EQ(output_.substr(output_.size() - line.size()), line);
    StartAfresh();
  }
}

TEST_F(LpcDownload, UnrecognisedPartEndsTheProcessWithStatus1) {
  struct Row {
    const char* name;
    std::uint8_t detect_only;
    const char* reply;
    const char* ending;
  };
  // A failing result code leaves the part word reading 0. In the third row the reply words are
  // 0xA001CA30 and 33 (0x21), a second word that has no row.
  const Row kRows[] = {
      // A result code other than 0 leaves the echo to be read: word 0.
      {"programming", 0, "J\r\n1\r\n5\r\n",
       "Read part ID: unknown (0x00000000)\n"
       "korvane does not know this part (part ID 0x00000000): its flash sectors and RAM are "
       "unknown, so nothing is done. Parts are added to the table in "
       "nxp/plan/lpc_part_table.cpp, from the ID words and the memory map of the part's "
       "user manual.\n"},
      {"detect only", 1, "J\r\n1\r\n5\r\n",
       "Read part ID: unknown (0x00000000)\n"
       "korvane does not know this part (part ID 0x00000000): its flash sectors and RAM are "
       "unknown, so nothing is done. Parts are added to the table in "
       "nxp/plan/lpc_part_table.cpp, from the ID words and the memory map of the part's "
       "user manual.\n"},
      // LPC4337's first word with a second word of no flash geometry.
      {"second word unknown", 1, "J\r\n0\r\n2684471856\r\n33\r\n",
       "Read part ID: unknown (0xA001CA30)\n"
       "korvane does not know this part (part ID 0xA001CA30 / 0x00000021): its flash sectors "
       "and RAM are "
       "unknown, so nothing is done. Parts are added to the table in "
       "nxp/plan/lpc_part_table.cpp, from the ID words and the memory map of the part's "
       "user manual.\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The run is made in a child process, since an unknown part ends the process with
    // kExitInternalTable instead of returning. Its stdout is checked as well.
    const testing::ChildResult child = testing::RunInChild([&] {
      options_.DetectOnly = row.detect_only != 0;
      SetImage(CodeImage(100));
      StartRom({"--part=LPC1768", "--replace=J:" + SimEscaped(row.reply)});
      return NxpDownload(options_, image_, port_, lines_, facts_).Outcome.ExitStatus();
    });
    EXPECT_TRUE(child.Exited);
    EXPECT_EQ(child.ExitStatus, kExitInternalTable);
    const std::string ending = row.ending;
    ASSERT_GE(child.Stdout.size(), ending.size()) << child.Stdout;
    EXPECT_EQ(child.Stdout.substr(child.Stdout.size() - ending.size()), ending);
  }
}

TEST_F(LpcDownload, ElapsedTimeCountsFromTheAnsweredAttempt) {
  SetImage(CodeImage(3000));
  image_.StartAddress = 0x2C1;  // started by the go command
  StartRom({"--part=LPC1768", "--ignore-sync=5"});
  // Each port wait now advances the clock by one second, so the printed time can be worked out
  // from the count of waits.
  Target().seconds_per_wait = 1;
  CaptureOutput();
  ASSERT_EQ(NxpDownload(options_, image_, port_, lines_, facts_).Outcome, Result::Success());
  output_ = Output();
  // Every wait for the port takes a second: six for the synchronisation,
  // and one for the answer to the go command, after the time is printed.
  const int seconds = Target().PortWaits() - 6 - 1;
  EXPECT_NE(output_.find("Download Finished... taking " + std::to_string(seconds) + " seconds\n"),
            std::string::npos)
      << output_;
}

TEST_F(LpcDownload, OnlyAnEntryTheGoCommandCannotTakeIsLeftForTheRunToReset) {
  struct Row {
    const char* name;
    std::uint64_t start_address;
    bool no_start;
    bool reset_starts_code;
  };
  // ResetStartsCode is expected only for entries the go command is not used for; the row names
  // give each case. With NoStart set, it stays false as well.
  const Row kRows[] = {
      {"Thumb entry on a word: the go command starts it", 0x2C1, false, false},
      {"Entry under the boot ROM's overlay: a reset starts it", 0x1C1, false, true},
      {"Entry 0 under the overlay: a reset starts it", 0, false, true},
      {"Thumb entry halfway into a word: a reset starts it", 0x1C3, false, true},
      {"-donotstart: nothing starts it", 0x1C3, true, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // StartAfresh comes first, so each row begins from a clean target and fixture.
    StartAfresh();
    SetImage(CodeImage(3000));
    image_.StartAddress = row.start_address;
    options_.NoStart = row.no_start;
    StartRom({"--part=LPC1768"});
    CaptureOutput();
    const NxpDownloadEnd ended = NxpDownload(options_, image_, port_, lines_, facts_);
    output_ = Output();
    Target().Settle();
    ASSERT_EQ(ended.Outcome, Result::Success()) << output_;
    EXPECT_EQ(ended.ResetStartsCode, row.reset_starts_code);
  }
}

}  // namespace
}  // namespace korvane
