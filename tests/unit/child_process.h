// Runs a piece of the program in a forked child, for behaviour that ends the
// process (fatal statuses), changes process-wide state (standard input, mount
// namespaces, signal handlers) or must be killed from outside. The child's
// standard output and error are captured; every wait is bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace korvane::testing {

struct ChildResult {
  bool Exited = false;    // ended through exit/_exit
  int ExitStatus = -1;    // valid when Exited
  int TermSignal = 0;     // the signal that ended it otherwise
  bool TimedOut = false;  // killed because it outlived the limit
  std::string Stdout;
  std::string Stderr;
};

// A child that is running; the test may talk to it before collecting it.
class RunningChild {
 public:
  // `body` runs in the child; its return value becomes the exit status.
  explicit RunningChild(const std::function<int()>& body) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
      return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out_pipe[1], STDOUT_FILENO);
      ::dup2(err_pipe[1], STDERR_FILENO);
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
      ::close(out_pipe[1]);
      ::close(err_pipe[1]);
      const int status = body();
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(status);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
  }
  ~RunningChild() {
    if (pid_ > 0 && !collected_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    CloseOutputs();
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  pid_t Pid() const { return pid_; }

  // Reads the child's standard output until it contains `text` or the limit
  // passes; returns whether it did. What was read stays part of the result.
  bool WaitForStdout(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (stdout_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(out_fd_, stdout_, static_cast<int>(left.count()))) {
        return stdout_.find(text) != std::string::npos;
      }
    }
    return true;
  }

  const std::string& StdoutSoFar() const { return stdout_; }

  // Waits for the child to end (killing it after `limit`) and collects it.
  ChildResult Collect(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.TimedOut = true;
        ::kill(pid_, SIGKILL);
        break;
      }
      pollfd entries[2] = {{out_open ? out_fd_ : -1, POLLIN, 0}, {err_open ? err_fd_ : -1, POLLIN, 0}};
      if (::poll(entries, 2, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      if (out_open && entries[0].revents != 0) {
        out_open = ReadSome(out_fd_, stdout_, 0);
      }
      if (err_open && entries[1].revents != 0) {
        err_open = ReadSome(err_fd_, stderr_, 0);
      }
    }
    int status = 0;
    // The outputs are closed (or the child was killed): it ends promptly,
    // unless a grandchild holds the pipes; bound that wait too.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline + std::chrono::seconds(2)) {
        result.TimedOut = true;
        ::kill(pid_, SIGKILL);
      }
      ::usleep(1000);
    }
    collected_ = true;
    result.Exited = WIFEXITED(status);
    result.ExitStatus = result.Exited ? WEXITSTATUS(status) : -1;
    result.TermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.Stdout = stdout_;
    result.Stderr = stderr_;
    CloseOutputs();
    return result;
  }

 private:
  // Reads what is there (waiting up to `timeout_ms` for it); false at the
  // end of the stream.
  static bool ReadSome(int fd, std::string& sink, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, timeout_ms) <= 0) {
      return true;
    }
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    sink.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  void CloseOutputs() {
    if (out_fd_ >= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
    }
    if (err_fd_ >= 0) {
      ::close(err_fd_);
      err_fd_ = -1;
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool collected_ = false;
  std::string stdout_;
  std::string stderr_;
};

inline ChildResult RunInChild(const std::function<int()>& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  RunningChild child(body);
  return child.Collect(limit);
}

}  // namespace korvane::testing
