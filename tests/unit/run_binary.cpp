/*
 * Runs a program as a child with its standard input, output and error on three pipes, then reaps
 * it into a BinaryRun. A single poll loop reads both outputs and writes the input as each becomes
 * ready, so neither process blocks on a full pipe. The loop ends when both outputs reach end of
 * file or the time limit passes, in which case the child is killed. waitpid then records either
 * the exit status or the terminating signal.
 */
#include "unit/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::testkit {

namespace {

// Owns both ends of a pipe, and the destructor closes whatever is still open, so early returns
// release every descriptor. Close sets -1, which marks an end as finished in the loop and makes a
// second close do nothing.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  bool Open() {
    int fds[2];
    // Close-on-exec drops the child's copies of the parent-side ends; otherwise the child would
    // hold its own stdin write end open and never see end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    return true;
  }
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~Pipe() {
    Close(read_end);
    Close(write_end);
  }
};

}  // namespace

BinaryRun RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                    const RunOptions& options) {
  BinaryRun run;
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // For example "ls" is looked up through PATH by execvp, while "./tool" goes straight to execv.
  const bool search_path = program.find('/') == std::string::npos;
  const char* directory =
      options.working_directory.empty() ? nullptr : options.working_directory.c_str();

  Pipe in, out, err;
  if (!in.Open() || !out.Open() || !err.Open()) return run;

  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    // The dup2 copies lack close-on-exec, so only descriptors 0, 1 and 2 survive exec. A setup
    // failure exits with 126 and a failed exec with 127.
    if (dup2(in.read_end, 0) < 0 || dup2(out.write_end, 1) < 0 || dup2(err.write_end, 2) < 0) {
      _exit(126);
    }
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    if (search_path) {
      execvp(argv[0], argv.data());
    } else {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  run.started = true;
  // The parent must drop the child's ends, or reads would never see end of file after the child
  // exits.
  Pipe::Close(in.read_end);
  Pipe::Close(out.write_end);
  Pipe::Close(err.write_end);

  // Feed the input without blocking on a full pipe: the child may never read.
  std::size_t input_done = 0;
  if (options.input.empty()) {
    Pipe::Close(in.write_end);
  } else {
    // A child that ends without reading must not take the test down with it.
    signal(SIGPIPE, SIG_IGN);
  }
  // Non-blocking writes return a partial count instead of stalling the loop.
  if (in.write_end >= 0) fcntl(in.write_end, F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  while (out.read_end >= 0 || err.read_end >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is truncated to milliseconds, so 0.4 ms left counts as timed out.
    if (left.count() <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // Entries whose descriptor is -1 are ignored by poll, so finished ends need no special case.
    pollfd fds[3] = {
        {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}};
    const int ready = poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    std::string* sinks[2] = {&run.out, &run.err};
    int* ends[2] = {&out.read_end, &err.read_end};
    for (int i = 0; i < 2; ++i) {
      if (*ends[i] < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(*ends[i], buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        Pipe::Close(*ends[i]);
      }
    }
    if (in.write_end >= 0 && fds[2].revents != 0) {
      const ssize_t count =
          write(in.write_end, options.input.data() + input_done, options.input.size() - input_done);
      if (count > 0) input_done += static_cast<std::size_t>(count);
      // A failed write, such as EPIPE from a child that has exited, closes the end just as
      // finishing does.
      if (count < 0 || input_done == options.input.size()) Pipe::Close(in.write_end);
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
    // A program that itself exits with 127 without any output is also reported as not started.
    if (run.exit_status == 127 && run.out.empty() && run.err.empty()) run.started = false;
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

BinaryRun RunKorvane(const std::vector<std::string>& arguments, const RunOptions& options) {
  return RunBinary(KORVANE_BINARY, arguments, options);
}

}  // namespace korvane::testkit
