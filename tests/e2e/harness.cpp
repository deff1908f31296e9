#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace korvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Forks and execs; stdout/stderr into the given descriptors (or pipes made
// here when -1). The child gets its own process group so that a kill at the
// time limit reaches a wrapper's children too.
pid_t Spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void KillGroup(pid_t pid, int signal_number) {
  if (::kill(-pid, signal_number) != 0) ::kill(pid, signal_number);
}

// Waits for the child to end by the deadline; kills it after that.
int Reap(pid_t pid, Clock::time_point deadline, bool& timed_out) {
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return StatusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      timed_out = true;
      KillGroup(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return StatusOf(status);
    }
    ::usleep(2000);  // children exit on their own; this bounds the wait
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, milliseconds limit) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  const pid_t pid = Spawn(argv, out_pipe[1], err_pipe[1]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  const auto deadline = Clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0 && pid > 0) {
    const int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (ready == 0) {
      result.timed_out = true;
      KillGroup(pid, SIGKILL);
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  if (pid > 0) {
    bool killed = false;
    result.exit_status = Reap(pid, Clock::now() + milliseconds(5000), killed);
    result.timed_out = result.timed_out || killed;
  }
  return result;
}

std::string KorvaneBinary() {
  const char* chosen = std::getenv("KORVANE_E2E_BINARY");
  return chosen != nullptr && *chosen != '\0' ? chosen : KORVANE_BINARY;
}

bool KorvaneRunsWrapped() {
  const char* wrapper = std::getenv("KORVANE_E2E_WRAPPER");
  return wrapper != nullptr && wrapper[std::strspn(wrapper, " \t")] != '\0';
}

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

ProcessResult RunKorvane(const std::vector<std::string>& arguments, milliseconds limit) {
  return RunProcess(KorvaneCommand(arguments), limit);
}

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScopedTempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::string> SimResults::Lines(std::string_view kind) const {
  std::vector<std::string> lines;
  const std::string prefix = std::string(kind) + " ";
  for (const std::string& line : transcript) {
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
    if (line == kind) lines.emplace_back();
  }
  return lines;
}

std::unique_ptr<SimProcess> SimProcess::Start(const std::vector<std::string>& arguments,
                                              milliseconds limit) {
  std::unique_ptr<SimProcess> sim(new SimProcess());
  std::vector<std::string> argv = {KORVANE_SIM_BINARY,
                                   "--flash-out=" + sim->dir_.File("flash.bin"),
                                   "--transcript=" + sim->dir_.File("transcript.txt"),
                                   "--time-limit=" + std::to_string(limit.count() / 1000.0)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return nullptr;
  const int err_fd = ::open(sim->dir_.File("stderr.txt").c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  sim->pid_ = Spawn(argv, out_pipe[1], err_fd);
  ::close(out_pipe[1]);
  ::close(err_fd);
  // The first line on standard output is the device.
  const auto deadline = Clock::now() + milliseconds(10000);
  std::string out;
  while (out.find('\n') == std::string::npos) {
    pollfd fd{out_pipe[0], POLLIN, 0};
    if (::poll(&fd, 1, RemainingMs(deadline)) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out_pipe[0]);
  if (const std::size_t end = out.find('\n'); end != std::string::npos) {
    sim->device_ = out.substr(0, end);
  }
  return sim;
}

SimProcess::~SimProcess() {
  if (pid_ > 0 && !ended_) Stop(milliseconds(5000));
}

bool SimProcess::Running() {
  if (ended_ || pid_ <= 0) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    ProcessResult result;
    result.exit_status = StatusOf(status);
    result.err = Stderr();
    ended_ = result;
    return false;
  }
  return true;
}

ProcessResult SimProcess::Collect(milliseconds limit) {
  if (!ended_) {
    ProcessResult result;
    result.exit_status = Reap(pid_, Clock::now() + limit, result.timed_out);
    result.err = Stderr();
    ended_ = result;
  }
  return *ended_;
}

ProcessResult SimProcess::Wait(milliseconds limit) { return Collect(limit); }

ProcessResult SimProcess::Stop(milliseconds limit) {
  if (Running()) ::kill(pid_, SIGTERM);
  return Collect(limit);
}

SimResults SimProcess::Results() const {
  SimResults results;
  const std::string flash = ReadFileText(dir_.File("flash.bin"));
  results.flash.assign(flash.begin(), flash.end());
  std::istringstream lines(ReadFileText(dir_.File("transcript.txt")));
  for (std::string line; std::getline(lines, line);) results.transcript.push_back(line);
  return results;
}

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

std::string LineClient::Exchange(std::string_view line, std::size_t answer_lines,
                                 milliseconds limit) {
  Send(line);
  std::string answer;
  for (std::size_t i = 0; i < answer_lines; ++i) answer += ReadUntil("\r\n", limit);
  return answer;
}

bool SynchroniseLpc(LineClient& line, std::string_view crystal) {
  line.Send("?");
  if (line.ReadUntil("\r\n") != "Synchronized\r\n") return false;
  if (line.Exchange("Synchronized\r\n", 2) != "Synchronized\r\nOK\r\n") return false;
  const std::string crystal_line = std::string(crystal) + "\r\n";
  return line.Exchange(crystal_line, 2) == crystal_line + "OK\r\n";
}

}  // namespace korvane::e2e
