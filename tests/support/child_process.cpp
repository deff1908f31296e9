/*
 * Forks a child that runs either a callable or an exec'd program, with its standard output and
 * error (unless sent to a file) on close-on-exec pipes that the parent drains with poll. For
 * programs, a second close-on-exec report pipe tells a failed exec from a started one: it closes
 * at a successful exec and carries errno otherwise. Collect reads until both outputs end or the
 * deadline passes, kills then, reaps with a bounded wait, takes what is left in the pipes and
 * turns the wait status into a ChildResult. Running, Reap and the destructor share pid_, reaped_
 * and status_, so the child is waited for once.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped to zero because poll reads a negative timeout as waiting forever; a passed deadline
// therefore means a poll that does not block.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Sets -1 even when already closed, so a second call does nothing and the read loops see the
// output as ended.
void CloseDescriptor(int& fd) {
  if (fd >= 0) {
    ::close(fd);
  }
  fd = -1;
}

// The program's argument vector, made before the fork: after it, the child
// only makes async-signal-safe calls.
class ArgumentVector {
 public:
  // Built completely before the fork, so the child allocates nothing; the pointers point into
  // storage_'s strings, followed by the terminating null that exec needs.
  explicit ArgumentVector(const std::vector<std::string>& argv) : storage_(argv) {
    for (std::string& argument : storage_) {
      pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
  }
  [[nodiscard]] char* const* Get() const { return pointers_.data(); }
  // An empty vector gives false, so execv then gets a null path and fails.
  [[nodiscard]] bool SearchPath() const {
    return !storage_.empty() && storage_.front().find('/') == std::string::npos;
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

void Complain(const char* what, const char* name) {
  // Saved first because fprintf may change errno.
  const int error = errno;
  std::fprintf(stderr, "%s %s: %s\n", what, name, std::strerror(error));
  std::fflush(stderr);
}

// In the child: standard input, inherited descriptors and the directory.
void PrepareChild(const ChildOptions& options) {
  switch (options.input) {
    case ChildInput::DevNull: {
      const int null = ::open("/dev/null", O_RDONLY);
      // If stdin was closed, open returns 0 and /dev/null is already in place, so it is kept open.
      if (null >= 0 && null != STDIN_FILENO) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
      }
      break;
    }
    case ChildInput::Closed:
      ::close(STDIN_FILENO);
      break;
    case ChildInput::Descriptor:
      ::dup2(options.input_fd, STDIN_FILENO);
      break;
  }
  for (const int fd : options.close_in_child) {
    ::close(fd);
  }
  // Exit status 126 keeps a failed chdir apart from the 127 of a failed exec.
  if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
    Complain("cannot change to", options.working_directory.c_str());
    ::_exit(126);
  }
}

// Executes; on failure reports errno on `report_fd` (when open) and ends.
[[noreturn]] void ExecPrepared(const ArgumentVector& argv, int report_fd) {
  if (argv.SearchPath()) {
    ::execvp(argv.Get()[0], argv.Get());
  } else {
    ::execv(argv.Get()[0], argv.Get());
  }
  // Reached only when exec failed; errno is read before Complain can change it.
  const int error = errno;
  if (report_fd >= 0) {
    ssize_t ignored = ::write(report_fd, &error, sizeof error);
    (void)ignored;
  }
  Complain("cannot run", argv.Get()[0] != nullptr ? argv.Get()[0] : "(nothing)");
  ::_exit(127);
}

}  // namespace

// Example: a child ended by SIGKILL (9) gives 137; -1 when the status shows neither exit nor
// signal.
int ChildResult::ShellStatus() const {
  if (Exited) {
    return ExitStatus;
  }
  return TermSignal != 0 ? 128 + TermSignal : -1;
}

void ExecProgram(const std::vector<std::string>& argv, const ChildOptions& options) {
  const ArgumentVector arguments(argv);
  PrepareChild(options);
  ExecPrepared(arguments, -1);
}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildOptions& options) {
  Start(body, options);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  const ArgumentVector arguments(argv);
  // Closed on a successful exec; carries errno when the exec fails.
  int report[2];
  // If this pipe fails, pid_ stays -1 and Collect reports that nothing started.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return;
  }
  Start(
      [&]() -> int {
        ::close(report[0]);
        ExecPrepared(arguments, report[1]);
      },
      options);
  ::close(report[1]);
  if (pid_ > 0) {
    pollfd entry{report[0], POLLIN, 0};
    int error = 0;
    // Waits up to 10 s; a whole int read means the exec failed, while end of file (read returns 0)
    // means the program started.
    if (::poll(&entry, 1, 10000) == 1 && ::read(report[0], &error, sizeof error) == sizeof error) {
      exec_failed_ = true;
    }
  }
  ::close(report[0]);
}

void ChildProcess::Start(const std::function<int()>& body, const ChildOptions& options) {
  own_group_ = options.own_process_group;
  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    return;
  }
  if (options.stderr_file.empty()) {
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return;
    }
  } else {
    // When the file cannot be opened this stays -1: the child keeps the test's standard error and
    // err_fd_ stays -1.
    err_pipe[1] =
        ::open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  // Buffered output of the test must not be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_ = ::fork();
  if (pid_ == 0) {
    if (options.own_process_group) {
      ::setpgid(0, 0);
    }
    ::dup2(out_pipe[1], STDOUT_FILENO);
    if (err_pipe[1] >= 0) {
      ::dup2(err_pipe[1], STDERR_FILENO);
    }
    // Only descriptors above 2 are closed: a pipe end that landed on 0 to 2 (the test's own was
    // closed) was just put in place by dup2.
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > STDERR_FILENO) {
        ::close(fd);
      }
    }
    PrepareChild(options);
    const int status = body();
    // _exit skips stdio's flush, so buffered output would be lost without these.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
  }
  if (pid_ > 0 && options.own_process_group) {
    ::setpgid(pid_, pid_);  // also here, so that no kill can come before the child's own call
  }
  ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) {
    ::close(err_pipe[1]);
  }
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  // Fork failed: the read ends are closed and pid_ stays negative.
  if (pid_ < 0) {
    CloseOutputs();
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    Signal(SIGKILL);
    // Waits through EINTR so that no zombie is left behind.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  CloseOutputs();
}

// Each call reads at most 4096 bytes from each ready output; poll skips descriptors that are
// already -1. An interrupted poll reads nothing but still reports whether an output is open.
bool ChildProcess::ReadOutputs(int timeout_ms) {
  pollfd entries[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) {
    return false;
  }
  const int ready = ::poll(entries, 2, timeout_ms);
  if (ready < 0 && errno != EINTR) {
    CloseOutputs();
    return false;
  }
  int* ends[2] = {&out_fd_, &err_fd_};
  std::string* sinks[2] = {&stdout_, &stderr_};
  for (int i = 0; i < 2 && ready > 0; ++i) {
    if (*ends[i] < 0 || entries[i].revents == 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t got = ::read(*ends[i], buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      CloseDescriptor(*ends[i]);
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

void ChildProcess::CloseOutputs() {
  CloseDescriptor(out_fd_);
  CloseDescriptor(err_fd_);
}

bool ChildProcess::WaitForStdout(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // After the outputs end or time runs out, one last search of what was read decides the result.
  while (stdout_.find(text) == std::string::npos) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0 || !ReadOutputs(left)) {
      return stdout_.find(text) != std::string::npos;
    }
  }
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) {
    return false;
  }
  // Reaping here stores the status in status_ for Collect.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

void ChildProcess::Signal(int signal_number) const {
  if (pid_ <= 0 || reaped_) {
    return;
  }
  // A group that cannot be signalled falls back to the child alone.
  if (!own_group_ || ::kill(-pid_, signal_number) != 0) {
    ::kill(pid_, signal_number);
  }
}

void ChildProcess::Reap(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Polls once a millisecond; at the deadline it kills and then waits without a limit. A waitpid
  // error other than EINTR returns with reaped_ still false.
  while (!reaped_) {
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
    } else if (done < 0 && errno != EINTR) {
      return;
    } else if (Clock::now() >= deadline) {
      killed_ = true;
      Signal(SIGKILL);
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    } else {
      ::usleep(1000);  // the child is on its way out; this bounds the wait
    }
  }
}

ChildResult ChildProcess::Collect(std::chrono::milliseconds limit) {
  ChildResult result;
  if (pid_ <= 0) {
    return result;
  }
  const auto deadline = Clock::now() + limit;
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    const int left = MillisecondsLeft(deadline);
    // Kills only a child that is still running; one that has already exited is reaped by Running.
    if (left == 0) {
      if (Running()) {
        killed_ = true;
        Signal(SIGKILL);
      }
      break;
    }
    ReadOutputs(left);
  }
  // The outputs have ended (or the child was killed): it ends promptly,
  // unless something it started holds them; that wait is bounded too.
  Reap(std::chrono::milliseconds(MillisecondsLeft(deadline)) + 2s);
  // What is still in the pipes, without waiting for more.
  for (int round = 0; round < 256; ++round) {
    pollfd entries[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (::poll(entries, 2, 0) <= 0 || !ReadOutputs(0)) {
      break;
    }
  }
  CloseOutputs();
  result.Started = !exec_failed_;
  result.TimedOut = killed_;
  result.Exited = WIFEXITED(status_);
  result.ExitStatus = result.Exited ? WEXITSTATUS(status_) : -1;
  result.TermSignal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  result.Stdout = stdout_;
  result.Stderr = stderr_;
  return result;
}

ChildResult RunInChild(const std::function<int()>& body, std::chrono::milliseconds limit,
                       const ChildOptions& options) {
  ChildProcess child(body, options);
  return child.Collect(limit);
}

ChildResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                       const ChildOptions& options) {
  ChildProcess child(argv, options);
  return child.Collect(limit);
}

}  // namespace korvane::testing
