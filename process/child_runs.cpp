/*
 * Forks one child per ChildRun, each sending its standard output and error into one pipe and its
 * report into another, both close-on-exec. The parent then relays every run's open pipes in a
 * single poll loop, splitting output into lines for OnLine and gathering report text, until every
 * pipe has closed. Only after that does it reap each child into ExitStatus. Relaying before
 * waiting matters: a child blocked on a full pipe would never exit.
 */
#include "process/child_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "os/system_interface.h"
#include "os/write_all.h"

namespace korvane {

namespace {

// Splits what came from a child into whole lines for its OnLine.
void TakeOutput(ChildRun& run, std::string_view bytes) {
  for (const char c : bytes) {
    // A carriage return or a line feed ends a line and empty lines are dropped, so "a\r\nb" gives
    // "a" at once and keeps "b" pending.
    if (c == '\n' || c == '\r') {
      if (!run.PendingLine.empty()) {
        run.OnLine(run.PendingLine);
      }
      run.PendingLine.clear();
    } else {
      run.PendingLine += c;
    }
  }
}

// In the child: the work with its output into `output_fd` and its report
// into `report_fd`. Returns the child's exit status.
int RunInChild(SystemInterface& system, ChildRun& run, int output_fd, int report_fd) {
  // Standard output and standard error share one pipe, so OnLine sees both, in the order they were
  // written.
  system.DuplicateTo(output_fd, STDOUT_FILENO);
  system.DuplicateTo(output_fd, STDERR_FILENO);
  // One console cannot serve several runs: no keys reach them.
  if (const UniqueFd null(system, system.Open("/dev/null", O_RDONLY, 0)); null.IsOpen()) {
    system.DuplicateTo(null.Get(), STDIN_FILENO);
  }
  // A parent that is gone must not take the child's report with it: writes
  // into its pipe fail instead of ending the child.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  system.SignalAction(SIGPIPE, &ignore, nullptr);

  std::string report;
  const int status = run.Work(report);
  // ExitChild uses _exit, which flushes no stdio buffers, so the Work's printed output is pushed
  // into the pipe here, before the report goes out.
  std::fflush(stdout);
  std::fflush(stderr);
  (void)WriteAll(system, report_fd, std::as_bytes(std::span(report)));
  return status;
}

}  // namespace

bool StartChildRun(SystemInterface& system, ChildRun& run) {
  int output[2] = {-1, -1};
  int report[2] = {-1, -1};
  if (system.MakePipe(output) != 0) return false;
  if (system.MakePipe(report) != 0) {
    system.Close(output[0]);
    system.Close(output[1]);
    return false;
  }
  // Flushing before the fork keeps buffered text from being copied into the child and printed
  // twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = system.Fork();
  if (pid == 0) {
    // ExitChild does not return, so everything below runs only in the parent, including after a
    // failed fork.
    system.ExitChild(RunInChild(system, run, output[1], report[1]));
  }
  // The parent drops its write ends so that a read sees end of file once the child and its
  // descendants have closed theirs.
  system.Close(output[1]);
  system.Close(report[1]);
  run.Output = UniqueFd(system, output[0]);
  run.ReportPipe = UniqueFd(system, report[0]);
  // After a failed fork the read ends are still owned by the run and will be closed with it, and
  // Pid stays unset.
  if (pid < 0) {
    return false;
  }
  run.Pid = pid;
  return true;
}

void RelayChildRuns(SystemInterface& system, std::span<ChildRun> runs) {
  std::array<char, 4096> chunk{};
  for (;;) {
    // The poll list is rebuilt each round from the pipes still open, and owners[i] names the run
    // and pipe behind waits[i].
    std::vector<pollfd> waits;
    std::vector<std::pair<ChildRun*, UniqueFd*>> owners;
    for (ChildRun& run : runs) {
      for (UniqueFd* fd : {&run.Output, &run.ReportPipe}) {
        if (fd->IsOpen()) {
          waits.push_back(pollfd{fd->Get(), POLLIN, 0});
          owners.emplace_back(&run, fd);
        }
      }
    }
    if (waits.empty()) return;
    // No time limit; a signal restarts the round, and any other failure ends the relay with the
    // remaining pipes left open.
    if (system.WaitAnyReadable(waits, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].revents == 0) continue;
      auto [run, fd] = owners[i];
      const ssize_t count = system.Read(fd->Get(), chunk.data(), chunk.size());
      if (count < 0 && errno == EINTR) continue;
      // End of file or an error closes that pipe; when the output pipe closes, its unfinished last
      // line is delivered.
      if (count <= 0) {
        fd->Reset();
        if (fd == &run->Output && !run->PendingLine.empty()) {
          run->OnLine(run->PendingLine);
          run->PendingLine.clear();
        }
        continue;
      }
      const std::string_view bytes(chunk.data(), static_cast<std::size_t>(count));
      if (fd == &run->Output) {
        TakeOutput(*run, bytes);
      } else {
        run->Report.append(bytes);
      }
    }
  }
}

void WaitForChildRuns(SystemInterface& system, std::span<ChildRun> runs) {
  for (ChildRun& run : runs) {
    // Runs with a negative Pid were never started and are not waited for.
    if (run.Pid < 0) continue;
    int status = 0;
    if (system.WaitChild(run.Pid, status) == run.Pid) {
      // Exit code 3 gives 3, death by signal 9 gives kExitSignalBase + 9, and anything else gives
      // kExitNoResultCode; a failed wait leaves ExitStatus as it was.
      run.ExitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                       : WIFSIGNALED(status) ? kExitSignalBase + WTERMSIG(status)
                                             : kExitNoResultCode;
    }
  }
}

}  // namespace korvane
