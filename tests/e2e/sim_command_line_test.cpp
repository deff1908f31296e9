// korvane-sim's command line and exit status as a CI job meets them: every
// refusal is one line before anything is served, and --expect never passes
// without a host session to judge.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

// Prepends KORVANE_SIM_BINARY and appends the time limit after the row's own arguments, so
// {"--bogus", "value"} runs as the binary, --bogus, value, --time-limit=5; the limit is always the
// last argument.
ProcessResult RunSim(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KORVANE_SIM_BINARY);
  // A refused command line ends at once; an accepted one would serve until
  // this limit and fail the test on its status.
  arguments.push_back("--time-limit=5");
  return RunProcess(arguments, milliseconds(10000));
}

// Each row holds the whole expected standard error; every refusal must exit with 2 and write
// nothing to standard output, so no device name is printed for a host to open.
TEST(SimCommandLine, RefusalsAreOneLineAndServeNothing) {
  ScopedTempDir dir;
  struct Row {
    std::vector<std::string> arguments;
    std::string message;  // the whole standard error
  };
  // Only the option errors end with this hint; the "cannot write" rows end with the system's error
  // text and a bare newline.
  const std::string kHint = "; try korvane-sim --help\n";
  const Row kRows[] = {
      {{"--bogus"}, "korvane-sim: unknown option --bogus" + kHint},
      {{"--bogus", "value"}, "korvane-sim: unknown option --bogus" + kHint},
      {{"--version=2"}, "korvane-sim: option --version takes no value" + kHint},
      {{"--part=LPC9999"}, "korvane-sim: unknown part \"LPC9999\" (see --list-parts)" + kHint},
      {{"--fail=Z:5"},
       "korvane-sim: --fail=Z:5: Z is no LPC ISP command (UABKJNPEIWRCMSG)" + kHint},
      {{"--aduc", "--fail=U:16"},
       "korvane-sim: --fail=U:16 does not apply to an ADuC70xx (LPC boot ROMs only)" + kHint},
      {{"--aduc", "--resend=2"},
       "korvane-sim: --resend=2 does not apply to an ADuC70xx (LPC boot ROMs only)" + kHint},
      {{"--nak-first=2"},
       "korvane-sim: --nak-first=2 does not apply to an LPC part (ADuC70xx loaders only)" + kHint},
      {{"--high-bytes=sync:2:2"},
       "korvane-sim: --high-bytes=sync:2:2: no answer of an LPC part is tagged \"sync\" (tags: *, "
       "?, confirm, crystal, data, checksum, a command letter of UABKJNPEIWRCMSG)" + kHint},
      // Output files that cannot be written are refused before the device is
      // served, not found out when the results are due.
      {{"--flash-out=" + dir.File("missing/f.bin")},
       "korvane-sim: cannot write " + dir.File("missing/f.bin") + ": No such file or directory\n"},
      {{"--flash-out=" + dir.Path().string()}, "korvane-sim: cannot write " + dir.Path().string() + ": Is a directory\n"},
      {{"--transcript=" + dir.File("missing/t.txt")},
       "korvane-sim: cannot write " + dir.File("missing/t.txt") + ": No such file or directory\n"},
  };
  for (const Row& row : kRows) {
    // The trace names the last argument, so the two --bogus rows show as "--bogus" and "value".
    SCOPED_TRACE(row.arguments.back());
    const ProcessResult result = RunSim(row.arguments);
    EXPECT_FALSE(result.timed_out);
    // 2 is the status of every refusal in the table, the same status BadCommandLine expects for an
    // unknown part.
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, row.message);
    EXPECT_EQ(result.out, "") << "a refused run must not print a device";
  }
}

// The version must be the whole standard output: name, space, two dot-separated numbers and a
// newline; help must go to standard output and mention the --expect status 3.
TEST(SimCommandLine, VersionAndHelp) {
  const ProcessResult version = RunSim({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("korvane-sim [0-9]+\\.[0-9]+\n")))
      << version.out;
  EXPECT_EQ(version.err, "");

  const ProcessResult help = RunSim({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* needed : {"Usage: korvane-sim", "--version", "Exit status", "3 with --expect"}) {
    EXPECT_NE(help.out.find(needed), std::string::npos) << needed;
  }
}

// The exit status with --expect: 0 or 1 only when a host ended a session.
TEST(SimCommandLine, ExpectGivesNoVerdictWithoutAHostSession) {
  ScopedTempDir dir;
  const std::string image = dir.File("image.bin");
  std::ofstream(image, std::ios::binary) << "\x01\x02\x03\x04";

  // kNone opens no line, kOpensAndCloses synchronises and closes, kStillOpen synchronises and
  // keeps the line open until the simulator ends.
  enum class Host { kNone, kOpensAndCloses, kStillOpen };
  enum class End { kTimeLimit, kSignal };
  struct Row {
    const char* name;
    bool flash_holds_image;  // --flash-in=image: the flash matches from the start
    Host host;
    End end;
    int status;
    const char* said;  // on standard error
  };
  const Row kRows[] = {
      {"no host, time limit", true, Host::kNone, End::kTimeLimit, 3,
       "no host session ended before the time limit"},
      {"no host, stopped", true, Host::kNone, End::kSignal, 3,
       "no host session ended before the simulator was stopped"},
      {"host never closed", true, Host::kStillOpen, End::kTimeLimit, 3,
       "no host session ended before the time limit"},
      {"session ended, flash matches", true, Host::kOpensAndCloses, End::kTimeLimit, 0,
       "verdict: flash matches"},
      {"session ended, flash erased", false, Host::kOpensAndCloses, End::kSignal, 1,
       "verdict: flash does NOT match"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = {"--expect=" + image};
    if (row.flash_holds_image) arguments.push_back("--flash-in=" + image);
    // Time-limit rows get 3000 ms so Wait returns soon; signal rows get 60000 ms so only Stop ends
    // them.
    const milliseconds limit(row.end == End::kTimeLimit ? 3000 : 60000);
    auto sim = SimProcess::Start(arguments, limit);
    ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
    // Declared outside the branches so a kStillOpen line outlives Wait and Stop, and its session
    // never ends.
    std::optional<LineClient> held;
    if (row.host == Host::kOpensAndCloses) {
      LineClient line(sim->Device());
      ASSERT_TRUE(SynchroniseLpc(line));
      line.Close();
      // Waiting for the end line makes sure the session is recorded before the run is ended.
      ASSERT_TRUE(sim->WaitForTranscript("session 1 end"));
    } else if (row.host == Host::kStillOpen) {
      held.emplace(sim->Device());
      ASSERT_TRUE(SynchroniseLpc(*held));
    }
    // kSignal rows end through Stop, kTimeLimit rows through Wait on the limit given at Start.
    const ProcessResult ended = row.end == End::kSignal ? sim->Stop() : sim->Wait();
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, row.status);
    EXPECT_NE(ended.err.find(row.said), std::string::npos) << ended.err;
    const std::vector<std::string> verdicts = sim->Results().Lines("verdict");
    ASSERT_FALSE(verdicts.empty());
    // The last verdict line reads "none" exactly in the status 3 rows, where no session ended.
    EXPECT_EQ(verdicts.back() == "none", row.status == 3) << verdicts.back();
  }
}

}  // namespace
}  // namespace korvane::e2e
