// Runs a child process for a test: a piece of the test in a fork (for
// behaviour that ends the process, changes process-wide state such as
// standard input, mount namespaces or signal handlers, or must be killed
// from outside), or a program. Standard output and error are collected;
// every wait is bounded, and a child that outlives its limit is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

using namespace std::chrono_literals;

struct ChildResult {
  bool Started = false;   // false when no child ran (fork failed, program not executable)
  bool Exited = false;    // ended through exit/_exit
  int ExitStatus = -1;    // valid when Exited
  int TermSignal = 0;     // the signal that ended it otherwise
  bool TimedOut = false;  // killed because it outlived the limit
  std::string Stdout;
  std::string Stderr;

  // The status as a shell reports it: the exit status, or 128 + the signal.
  [[nodiscard]] int ShellStatus() const;
};

enum class ChildInput {
  DevNull,     // reads see the end at once
  Closed,      // descriptor 0 is not open at all (cron, some CI runners)
  Descriptor,  // ChildOptions::input_fd
};

struct ChildOptions {
  ChildInput input = ChildInput::DevNull;
  int input_fd = -1;
  std::string working_directory;  // empty: the test's own
  std::string stderr_file;        // empty: collected; otherwise written to this file
  // Its own process group, so that a kill also reaches what it started (an
  // emulator's threads and children, a shell script's commands).
  bool own_process_group = false;
  // Descriptors the child must not keep open, e.g. the test's end of a
  // pseudo-terminal, so that the test alone decides when the far side goes.
  std::vector<int> close_in_child;
};

// Prepares the calling process as `options` say and replaces it with the
// program `argv` (argv[0] with a '/' is taken as it is, otherwise looked up
// in PATH). Never returns: a program that cannot be executed ends the
// process with status 127 and the reason on standard error.
[[noreturn]] void ExecProgram(const std::vector<std::string>& argv,
                              const ChildOptions& options = {});

// A child that is running; the test may talk to it before collecting it.
// Destroying it uncollected kills it.
class ChildProcess {
 public:
  // `body` runs in the child; its return value becomes the exit status.
  explicit ChildProcess(const std::function<int()>& body, const ChildOptions& options = {});
  // Runs the program `argv`, as ExecProgram finds it.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t Pid() const { return pid_; }

  // Reads the child's output until its standard output contains `text` or
  // the limit passes; returns whether it does. What was read stays part of
  // the result.
  bool WaitForStdout(std::string_view text, std::chrono::milliseconds limit = 5s);
  [[nodiscard]] const std::string& StdoutSoFar() const { return stdout_; }

  // Whether the child is still running; looks without waiting.
  bool Running();
  // Sends a signal (to the whole group when it has its own).
  void Signal(int signal_number) const;

  // Reads its output to the end, waiting at most `limit` for that (then
  // kills it) and two seconds more for it to exit, and collects it.
  ChildResult Collect(std::chrono::milliseconds limit = 10s);

 private:
  void Start(const std::function<int()>& body, const ChildOptions& options);
  // Reads what is there from the open outputs, waiting up to `timeout_ms`
  // for something; false when both have ended.
  bool ReadOutputs(int timeout_ms);
  void CloseOutputs();
  // Reaps the child, waiting up to `limit`, then killing it.
  void Reap(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  bool own_group_ = false;
  bool exec_failed_ = false;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
  bool killed_ = false;
  int status_ = 0;
  std::string stdout_;
  std::string stderr_;
};

// A piece of the test in a child, to its end or to the limit.
ChildResult RunInChild(const std::function<int()>& body, std::chrono::milliseconds limit = 10s,
                       const ChildOptions& options = {});

// A program to its end or to the limit.
ChildResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 20s,
                       const ChildOptions& options = {});

}  // namespace korvane::testing
