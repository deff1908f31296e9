// Work run in child processes side by side (process/child_runs.h): what each
// child prints comes back line by line, its report whole, and its exit
// status, a signal's included. The whole gang runs inside a child of the
// test, so that a relay that never ends is cut short by its time limit.
#include "process/child_runs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/status.h"
#include "os/posix_system.h"
#include "tests/support/child_process.h"

namespace korvane {
namespace {

struct Row {
  const char* name;
  const char* printed;  // on standard output
  const char* errors;   // on standard error
  const char* report;
  int status;  // -1: ended by SIGTERM
};

const Row kRows[] = {
    {"lines ended either way, an empty one dropped, the last unended", "one\ntwo\r\n\nthree", "",
     "the report", 0},
    {"standard error comes back too", "", "err\n", "", 3},
    {"ended by a signal", "before\n", "", "", -1},
};

int RunRow(const Row& row, std::string& report) {
  std::fputs(row.printed, stdout);
  std::fflush(stdout);
  std::fputs(row.errors, stderr);
  std::fflush(stderr);
  report = row.report;
  if (row.status < 0) {
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
  }
  return row.status;
}

TEST(ChildRunsTest, LinesReportsAndStatusesComeBackFromEveryChild) {
  const testing::ChildResult result = testing::RunInChild([] {
    PosixSystem system;
    std::vector<ChildRun> runs(std::size(kRows));
    std::vector<std::vector<std::string>> lines(std::size(kRows));
    for (std::size_t i = 0; i < runs.size(); ++i) {
      runs[i].Work = [i](std::string& report) { return RunRow(kRows[i], report); };
      runs[i].OnLine = [&lines, i](std::string_view line) { lines[i].emplace_back(line); };
      if (!StartChildRun(system, runs[i])) return 99;
    }
    RelayChildRuns(system, runs);
    WaitForChildRuns(system, runs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::printf("%zu status %d report [%s]", i, runs[i].ExitStatus, runs[i].Report.c_str());
      for (const std::string& line : lines[i]) std::printf(" <%s>", line.c_str());
      std::printf("\n");
    }
    return 0;
  });
  ASSERT_TRUE(result.Exited) << result.Stdout;
  ASSERT_EQ(result.ExitStatus, 0) << result.Stdout;
  EXPECT_EQ(result.Stdout,
            "0 status 0 report [the report] <one> <two> <three>\n"
            "1 status 3 report [] <err>\n" +
                std::string("2 status ") + std::to_string(kExitSignalBase + SIGTERM) +
                " report [] <before>\n");
}

}  // namespace
}  // namespace korvane
