/*
 * Runs korvane and korvane-sim as child processes for the end-to-end tests and talks to a serial
 * line directly. RunKorvane, StartKorvane and ExecKorvane all build their command through
 * KorvaneCommand, so any wrapper from the environment comes first. SimProcess::Start launches the
 * simulator with its flash image, transcript and stderr written into its own temporary directory,
 * and takes the device path from the simulator's first output line. Wait, Stop and the destructor
 * all go through Collect, which records the result once. LineClient drives a raw-mode terminal,
 * and its read methods share one pending buffer that keeps bytes past what a read returned.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so poll returns at once after the deadline; a negative timeout would make poll
// wait without end.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A missing or unreadable file gives an empty string, because the failed stream yields no
// characters.
std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

ProcessResult ToProcessResult(const testing::ChildResult& child) {
  ProcessResult result;
  result.exit_status = child.ShellStatus();
  result.timed_out = child.TimedOut;
  result.out = child.Stdout;
  result.err = child.Stderr;
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, milliseconds limit) {
  testing::ChildOptions options;
  options.own_process_group = true;  // a kill at the limit reaches a wrapper's children too
  return ToProcessResult(testing::RunProgram(argv, limit, options));
}

// The environment overrides the built-in path only when the variable is set and non-empty.
std::string KorvaneBinary() {
  const char* chosen = std::getenv("KORVANE_E2E_BINARY");
  return chosen != nullptr && *chosen != '\0' ? chosen : KORVANE_BINARY;
}

// True only when the wrapper holds some non-blank character; a blank wrapper adds no words in
// KorvaneCommand, so korvane then runs unwrapped.
bool KorvaneRunsWrapped() {
  const char* wrapper = std::getenv("KORVANE_E2E_WRAPPER");
  return wrapper != nullptr && wrapper[std::strspn(wrapper, " \t")] != '\0';
}

// The wrapper is split on whitespace: with KORVANE_E2E_WRAPPER set to "a -b", arguments {"x"}
// become {"a", "-b", binary, "x"}.
std::vector<std::string> KorvaneCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  if (const char* wrapper = std::getenv("KORVANE_E2E_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) argv.push_back(word);
  }
  argv.push_back(KorvaneBinary());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

ProcessResult RunKorvane(const std::vector<std::string>& arguments, milliseconds limit,
                         const std::string& working_directory) {
  testing::ChildOptions options;
  options.own_process_group = true;
  options.working_directory = working_directory;
  return ToProcessResult(testing::RunProgram(KorvaneCommand(arguments), limit, options));
}

std::unique_ptr<testing::ChildProcess> StartKorvane(const std::vector<std::string>& arguments,
                                                    testing::ChildOptions options) {
  options.own_process_group = true;
  return std::make_unique<testing::ChildProcess>(KorvaneCommand(arguments), options);
}

void ExecKorvane(const std::vector<std::string>& arguments, const testing::ChildOptions& options) {
  testing::ExecProgram(KorvaneCommand(arguments), options);
}

// The prefix includes the space, so for kind "packet" a line "packet 3" gives "3", a bare "packet"
// line gives an empty entry, and "packets 3" is not matched.
std::vector<std::string> SimResults::Lines(std::string_view kind) const {
  std::vector<std::string> lines;
  const std::string prefix = std::string(kind) + " ";
  for (const std::string& line : transcript) {
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
    if (line == kind) lines.emplace_back();
  }
  return lines;
}

// The limit goes to the simulator in seconds: 60000 ms becomes "--time-limit=60.000000".
std::unique_ptr<SimProcess> SimProcess::Start(const std::vector<std::string>& arguments,
                                              milliseconds limit) {
  std::unique_ptr<SimProcess> sim(new SimProcess());
  std::vector<std::string> argv = {KORVANE_SIM_BINARY,
                                   "--flash-out=" + sim->dir_.File("flash.bin"),
                                   "--transcript=" + sim->dir_.File("transcript.txt"),
                                   "--time-limit=" + std::to_string(limit.count() / 1000.0)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  testing::ChildOptions options;
  options.stderr_file = sim->dir_.File("stderr.txt");  // readable while it runs
  options.own_process_group = true;
  sim->child_ = std::make_unique<testing::ChildProcess>(argv, options);
  // The first line on standard output is the device.
  if (sim->child_->WaitForStdout("\n", milliseconds(10000))) {
    const std::string& out = sim->child_->StdoutSoFar();
    sim->device_ = out.substr(0, out.find('\n'));
  }
  return sim;
}

// A simulator that was never waited for is stopped, so it does not outlive the test.
SimProcess::~SimProcess() {
  if (child_ && !ended_) Stop(milliseconds(5000));
}

// A child that is found to have ended is collected at once, so ended_ holds its result from then
// on.
bool SimProcess::Running() {
  if (ended_ || !child_) return false;
  if (child_->Running()) return true;
  Collect(milliseconds(0));
  return false;
}

// Only the first call waits and records the result together with the stderr file's text. Later
// calls return that stored result and ignore limit.
ProcessResult SimProcess::Collect(milliseconds limit) {
  if (!ended_) {
    ended_ = child_ ? ToProcessResult(child_->Collect(limit)) : ProcessResult{};
    ended_->err = Stderr();
  }
  return *ended_;
}

ProcessResult SimProcess::Wait(milliseconds limit) { return Collect(limit); }

// SIGTERM goes only to a child that is still running, and Collect then waits up to limit.
ProcessResult SimProcess::Stop(milliseconds limit) {
  if (Running()) child_->Signal(SIGTERM);
  return Collect(limit);
}

// Both files are read again on every call, so this also works while the simulator runs. The
// transcript is split into lines at each newline.
SimResults SimProcess::Results() const {
  SimResults results;
  const std::string flash = ReadFileText(dir_.File("flash.bin"));
  results.flash.assign(flash.begin(), flash.end());
  std::istringstream lines(ReadFileText(dir_.File("transcript.txt")));
  for (std::string line; std::getline(lines, line);) results.transcript.push_back(line);
  return results;
}

// The whole transcript is read again every 2 ms, and every line starting with prefix counts toward
// count.
bool SimProcess::WaitForTranscript(std::string_view prefix, std::size_t count,
                                   milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (true) {
    std::size_t found = 0;
    for (const std::string& line : Results().transcript) found += line.starts_with(prefix);
    if (found >= count) return true;
    if (Clock::now() >= deadline) return false;
    ::usleep(2000);  // the transcript is a file; this bounds the wait
  }
}

std::string SimProcess::Stderr() const { return ReadFileText(dir_.File("stderr.txt")); }

// If open fails, fd_ stays negative; Send then does nothing, and each read returns only what is
// already pending. The results of the terminal calls are not checked.
LineClient::LineClient(const std::string& device, speed_t speed) {
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios settings{};
  ::tcgetattr(fd_, &settings);
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  ::tcsetattr(fd_, TCSANOW, &settings);
}

LineClient::~LineClient() { Close(); }

void LineClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Partial writes carry on with the rest. EAGAIN waits up to 5 s for room and EINTR retries. Any
// other error, a zero-byte write or a poll timeout returns silently and leaves the remaining bytes
// unsent.
void LineClient::Send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd fd{fd_, POLLOUT, 0};
      if (::poll(&fd, 1, 5000) <= 0) return;
    } else if (!(written < 0 && errno == EINTR)) {
      return;
    }
  }
}

// Returns text up to and including the first terminator and keeps later bytes for the next read.
// On timeout or a read error it returns everything pending without a terminator, so a comparison
// with the expected answer fails.
std::string LineClient::ReadUntil(std::string_view terminator, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    if (const std::size_t at = pending_.find(terminator); at != std::string::npos) {
      std::string got = pending_.substr(0, at + terminator.size());
      pending_.erase(0, at + terminator.size());
      return got;
    }
    pollfd fd{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&fd, 1, RemainingMs(deadline)) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return std::exchange(pending_, {});
}

// May return fewer than count bytes when the deadline passes; any bytes beyond count stay pending.
std::string LineClient::ReadExactly(std::size_t count, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (pending_.size() < count) {
    pollfd fd{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&fd, 1, RemainingMs(deadline)) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  std::string got = pending_.substr(0, count);
  pending_.erase(0, got.size());
  return got;
}

// Gathers everything that arrives during the whole window and also returns leftovers from earlier
// reads.
std::string LineClient::ReadFor(milliseconds window) {
  const auto deadline = Clock::now() + window;
  while (fd_ >= 0) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, RemainingMs(deadline)) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return std::exchange(pending_, {});
}

// Each answer line gets the full limit of its own, so the whole exchange can take answer_lines
// times limit.
std::string LineClient::Exchange(std::string_view line, std::size_t answer_lines,
                                 milliseconds limit) {
  Send(line);
  std::string answer;
  for (std::size_t i = 0; i < answer_lines; ++i) answer += ReadUntil("\r\n", limit);
  return answer;
}

// The LPC handshake: "?" must be answered with "Synchronized". The line sent back and the crystal
// line must each return echoed and followed by "OK". The first mismatch returns false.
bool SynchroniseLpc(LineClient& line, std::string_view crystal) {
  line.Send("?");
  if (line.ReadUntil("\r\n") != "Synchronized\r\n") return false;
  if (line.Exchange("Synchronized\r\n", 2) != "Synchronized\r\nOK\r\n") return false;
  const std::string crystal_line = std::string(crystal) + "\r\n";
  return line.Exchange(crystal_line, 2) == crystal_line + "OK\r\n";
}

}  // namespace korvane::e2e
