// Runs a program as a child process with a bounded wait and collects its
// standard output, standard error and exit status.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace korvane::testkit {

struct BinaryRun {
  int exit_status = -1;    // the status passed to exit, when it exited
  int signal = 0;          // the signal that ended it, when one did
  bool timed_out = false;  // killed after the limit
  bool started = false;    // false when the program could not be executed
  std::string out;
  std::string err;

  bool Exited() const { return started && !timed_out && signal == 0 && exit_status >= 0; }
};

struct RunOptions {
  std::string working_directory;  // empty: the test's own
  std::string input;              // written to the child's standard input, then closed
  std::chrono::milliseconds limit{20000};
};

// `program` with a '/' is executed as is; otherwise it is looked up in PATH.
// argv[0] is `program`; `arguments` follow it.
BinaryRun RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                    const RunOptions& options = {});

// The korvane binary of this build.
BinaryRun RunKorvane(const std::vector<std::string>& arguments, const RunOptions& options = {});

}  // namespace korvane::testkit
