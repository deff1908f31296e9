// Runs of work in child processes, side by side: each child's standard
// output and error come back to the parent through a pipe, line by line, and
// a report text (whatever the work hands back) through a second pipe; the
// parent relays the lines as they come and waits for every child at the end.
// The children read nothing from the console (their standard input is
// /dev/null) and outlive a parent that goes away (SIGPIPE ignored: a write
// into a pipe nobody reads fails instead of ending them).
#pragma once

#include <sys/types.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "os/unique_fd.h"

namespace korvane {

struct ChildRun {
  // In the child: the work, which may fill `report` and returns the child's
  // exit status. The child's output is flushed before the report is sent.
  std::function<int(std::string& report)> Work;
  // In the parent: each line the child printed, without its line end (a
  // carriage return ends a line as a line feed does; empty lines are
  // dropped). A last line without an end comes when the output ends.
  std::function<void(std::string_view line)> OnLine;

  // Filled by the functions below.
  pid_t Pid = -1;  // -1: not started
  std::string Report;
  int ExitStatus = kExitNoResultCode;  // 128 + its number for a child a signal ended

  UniqueFd Output;      // the child's standard output and error, until their end
  UniqueFd ReportPipe;  // the child's report, until its end
  std::string PendingLine;
};

// Forks the child that runs `run.Work`; false, with errno saying why, when
// it could not be started.
[[nodiscard]] bool StartChildRun(SystemInterface& system, ChildRun& run);

// Relays the output of every started run to its OnLine, and gathers its
// report, until every pipe is at its end.
void RelayChildRuns(SystemInterface& system, std::span<ChildRun> runs);

// Waits for every started run and notes its exit status.
void WaitForChildRuns(SystemInterface& system, std::span<ChildRun> runs);

}  // namespace korvane
