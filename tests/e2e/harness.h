// End-to-end test harness: korvane-sim on a pseudo-terminal, the built
// korvane (or a scripted client) on its device, every wait bounded. Both run
// through the shared child-process runner (tests/support/child_process.h).
//
//   auto sim = SimProcess::Start({"--part=LPC1768", "--once"});
//   ProcessResult run = RunKorvane({"-Verify", image, sim->Device(), "115200", "12000"});
//   ProcessResult ended = sim->Wait();
//   SimResults results = sim->Results();   // flash file and transcript
//
// For cross-built binaries, two environment variables:
//   KORVANE_E2E_BINARY   the korvane to run instead of the one built here;
//   KORVANE_E2E_WRAPPER  put in front of every korvane command line, e.g.
//                        "qemu-aarch64-static" (a static binary needs no -L).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane::e2e {

using std::chrono::milliseconds;

// A finished program as a shell sees it.
struct ProcessResult {
  int exit_status = -1;  // exit status, or 128 + signal number
  bool timed_out = false;  // killed at the time limit
  std::string out;
  std::string err;
};

ProcessResult ToProcessResult(const testing::ChildResult& child);

// Runs a program to its end or to the time limit (then kills it).
ProcessResult RunProcess(const std::vector<std::string>& argv, milliseconds limit);

// The built korvane with the wrapper of KORVANE_E2E_WRAPPER in front, in
// `working_directory` (empty: the test's own), standard input /dev/null.
ProcessResult RunKorvane(const std::vector<std::string>& arguments,
                         milliseconds limit = milliseconds(60000),
                         const std::string& working_directory = {});
std::vector<std::string> KorvaneCommand(const std::vector<std::string>& arguments);

// The same korvane left running, for tests that talk to it while it runs;
// it gets its own process group, so that signals reach korvane through a
// wrapper too.
std::unique_ptr<testing::ChildProcess> StartKorvane(const std::vector<std::string>& arguments,
                                                    testing::ChildOptions options = {});

// Replaces the calling process (a test's own child) with that korvane.
[[noreturn]] void ExecKorvane(const std::vector<std::string>& arguments,
                              const testing::ChildOptions& options = {});

// The path of the korvane under test: KORVANE_E2E_BINARY, or the one built here.
std::string KorvaneBinary();

// True when korvane runs under a wrapper (an emulator): its process is then
// not korvane itself, so /proc details of the child and timings belong to
// the wrapper. Tests that read them skip with that reason.
bool KorvaneRunsWrapped();

using testing::ScopedTempDir;

// What korvane-sim wrote: the flash file and the transcript lines.
struct SimResults {
  std::vector<std::uint8_t> flash;
  std::vector<std::string> transcript;
  // Transcript lines of one kind ("cmd", "go", ...), without the kind word.
  [[nodiscard]] std::vector<std::string> Lines(std::string_view kind) const;
  [[nodiscard]] std::size_t Count(std::string_view kind) const { return Lines(kind).size(); }
};

class SimProcess {
 public:
  // Starts korvane-sim with `arguments` plus --flash-out and --transcript in
  // a private directory and a --time-limit of `limit` (so it never outlives
  // the test), and waits for the device path.
  static std::unique_ptr<SimProcess> Start(const std::vector<std::string>& arguments,
                                           milliseconds limit = milliseconds(60000));
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  [[nodiscard]] const std::string& Device() const { return device_; }
  [[nodiscard]] pid_t Pid() const { return child_ ? child_->Pid() : -1; }
  [[nodiscard]] bool Running();
  // Waits for the simulator to end by itself (--once), at most `limit`.
  ProcessResult Wait(milliseconds limit = milliseconds(10000));
  // Ends it with SIGTERM (results are written on the way out).
  ProcessResult Stop(milliseconds limit = milliseconds(10000));
  // Waits until the transcript holds `count` lines starting with `prefix`
  // (e.g. "session 2 end"), at most `limit`.
  bool WaitForTranscript(std::string_view prefix, std::size_t count = 1,
                         milliseconds limit = milliseconds(10000)) const;
  // The result files as they are now.
  [[nodiscard]] SimResults Results() const;
  [[nodiscard]] std::string Stderr() const;
  [[nodiscard]] const ScopedTempDir& Dir() const { return dir_; }

 private:
  SimProcess() = default;
  ProcessResult Collect(milliseconds limit);

  ScopedTempDir dir_;  // outlives the simulator, which writes into it
  std::unique_ptr<testing::ChildProcess> child_;
  std::optional<ProcessResult> ended_;
  std::string device_;
};

// A scripted host on the simulator's device: raw 8N1 at the given speed.
class LineClient {
 public:
  explicit LineClient(const std::string& device, speed_t speed = B115200);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  void Send(std::string_view bytes);
  // Reads until `terminator` has arrived (returned with it) or the limit.
  std::string ReadUntil(std::string_view terminator, milliseconds limit = milliseconds(5000));
  // Reads exactly `count` bytes, or what came before the limit.
  std::string ReadExactly(std::size_t count, milliseconds limit = milliseconds(5000));
  // Everything that arrives within `window`.
  std::string ReadFor(milliseconds window);
  // Sends a line and reads the answer up to the result lines expected.
  std::string Exchange(std::string_view line, std::size_t answer_lines,
                       milliseconds limit = milliseconds(5000));
  void Close();

 private:
  int fd_ = -1;
  std::string pending_;
};

// The LPC handshake: "?", "Synchronized", crystal. True when answered so.
bool SynchroniseLpc(LineClient& line, std::string_view crystal = "12000");

}  // namespace korvane::e2e
