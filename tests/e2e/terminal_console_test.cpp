// korvane -termonly on a console of its own against korvane-sim, which
// records every byte it receives: typed keys reach the target as they are
// typed, escape sequences pass whole, a lone Escape ends the terminal, a
// port that hangs up ends it with its own status, and the console is put
// back every time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/console_process.h"
#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

// The documented status of a terminal ended by a hang-up of the port.
constexpr int kExitTerminalHangUp = 31;

constexpr const char* kVersionLine = "korvane version 1.97\n";
constexpr const char* kStarted = "Terminal started (press Escape to abort)\n\n";
constexpr const char* kStopped = "\n\nTerminal stopped\n\n";

// The bytes of the simulator's "host" transcript lines, \xNN undone.
std::string HostBytes(const SimProcess& sim) {
  std::string bytes;
  for (const std::string& line : sim.Results().Lines("host")) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
        bytes.push_back(static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      } else {
        bytes.push_back(line[i]);
      }
    }
  }
  return bytes;
}

// Waits until the simulator has received `count` bytes, at most `limit`.
std::string WaitForHostBytes(const SimProcess& sim, std::size_t count, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string bytes = HostBytes(sim);
  while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
    ::usleep(2000);
    bytes = HostBytes(sim);
  }
  return bytes;
}

struct TerminalRun {
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<ConsoleKorvane> korvane;
};

TerminalRun StartTerminal(std::vector<std::string> sim_arguments,
                          std::vector<std::string> options = {}, ConsoleOptions console = {}) {
  TerminalRun run;
  sim_arguments.insert(sim_arguments.end(), {"--record-host", "--once"});
  run.sim = SimProcess::Start(sim_arguments, milliseconds(60000));
  options.insert(options.begin(), "-termonly");
  options.insert(options.end(), {run.sim->Device(), "115200", "12000"});
  run.korvane = std::make_unique<ConsoleKorvane>(options, console);
  return run;
}

TEST(TerminalConsole, TwoHundredTypedCharactersReachTheTargetWithinASecond) {
  TerminalRun run = StartTerminal({});
  ASSERT_FALSE(run.sim->Device().empty()) << run.sim->Stderr();
  ASSERT_TRUE(run.korvane->WaitForOutput(kStarted));
  // A pasted text: no '?' (the boot ROM would answer it), no Escape.
  std::string typed;
  for (int i = 0; i < 200; ++i) typed.push_back(static_cast<char>('A' + i % 26));
  run.korvane->Type(typed);
  // Keys used to wait up to half a second each behind the port: 200 of
  // them took more than a minute.
  EXPECT_EQ(WaitForHostBytes(*run.sim, 200, milliseconds(1000)), typed);
  run.korvane->Type("\x1b");
  const ProcessResult result = run.korvane->Finish();
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, kVersionLine + std::string(kStarted) + kStopped);
  ExpectConsoleRestored(*run.korvane);
}

TEST(TerminalConsole, CursorKeysReachTheTargetWholeAndALoneEscapeEnds) {
  TerminalRun run = StartTerminal({}, {"-localecho"});
  ASSERT_FALSE(run.sim->Device().empty()) << run.sim->Stderr();
  ASSERT_TRUE(run.korvane->WaitForOutput(kStarted));
  // Cursor up and F1 as a console sends them, then an ordinary key: the
  // terminal goes on after each.
  const std::vector<std::string> keys = {"\x1b[A", "\x1bOP", "k"};
  std::string sent;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    run.korvane->Type(key);
    sent += key;
    EXPECT_EQ(WaitForHostBytes(*run.sim, sent.size(), milliseconds(5000)), sent);
  }
  run.korvane->Type("\x1b");
  const ProcessResult result = run.korvane->Finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, kVersionLine + (kStarted + sent) + kStopped);
  // The Escape that ended the terminal never reached the target.
  EXPECT_EQ(HostBytes(*run.sim), sent);
  ExpectConsoleRestored(*run.korvane);
}

TEST(TerminalConsole, PortThatHangsUpEndsTheTerminalWithStatus31) {
  TerminalRun run = StartTerminal({"--hang-up-after=3"});
  ASSERT_FALSE(run.sim->Device().empty()) << run.sim->Stderr();
  ASSERT_TRUE(run.korvane->WaitForOutput(kStarted));
  run.korvane->Type("abc");  // the third byte pulls the adapter out
  const ProcessResult result = run.korvane->Finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, kExitTerminalHangUp) << result.out;
  EXPECT_EQ(result.out,
            kVersionLine + (kStarted + std::string("\nThe serial port hung up.\n")) + kStopped);
  ExpectConsoleRestored(*run.korvane);
}

TEST(TerminalConsole, LogFileThatCannotBeCreatedIsReportedAndTheTerminalGoesOn) {
  ScopedTempDir dir;
  // A directory where the log should go: no user, root included, can
  // create the file.
  ASSERT_EQ(::mkdir(dir.File("korvane.log").c_str(), 0755), 0);
  TerminalRun run = StartTerminal({}, {"-logfile"}, ConsoleOptions{dir.Path(), false});
  ASSERT_FALSE(run.sim->Device().empty()) << run.sim->Stderr();
  ASSERT_TRUE(run.korvane->WaitForOutput(kStarted));
  run.korvane->Type("x");
  EXPECT_EQ(WaitForHostBytes(*run.sim, 1, milliseconds(5000)), "x");
  run.korvane->Type("\x1b");
  const ProcessResult result = run.korvane->Finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kVersionLine +
                            std::string("Warning: korvane.log not written: it is a directory\n") +
                            kStarted + kStopped);
}

}  // namespace
}  // namespace korvane::e2e
