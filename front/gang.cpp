#include "front/gang.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/debug_output.h"
#include "base/status.h"
#include "front/run_sequence.h"
#include "os/system_interface.h"
#include "os/unique_fd.h"
#include "process/forward_signals.h"
#include "record/result_record.h"
#include "record/run_facts.h"

namespace korvane {

namespace {

// One port's child as the parent sees it.
struct Member {
  std::string Port;
  std::string ShortName;
  pid_t Pid = -1;
  UniqueFd Output;  // the child's standard output and error
  UniqueFd Report;  // the child's record text
  std::string PendingLine;
  std::string ReportText;
  int ExitStatus = kExitNoResultCode;
};

void PrintPrefixed(const std::string& name, std::string_view line) {
  std::fprintf(stdout, "%s: %.*s\n", name.c_str(), static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

// Splits what came from a child into whole lines, printed with the port's
// name in front; a carriage return ends a line as a line feed does.
void TakeOutput(Member& member, std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n' || c == '\r') {
      if (!member.PendingLine.empty()) {
        PrintPrefixed(member.ShortName, member.PendingLine);
      }
      member.PendingLine.clear();
    } else {
      member.PendingLine += c;
    }
  }
}

// In the child: the normal run on its one port, its output into the pipe,
// its record text into the report pipe. Returns the child's exit status.
int RunMember(const RunOptions& options, const Member& member, int output_fd,
                            int report_fd) {
  SystemInterface& system = System();
  system.DuplicateTo(output_fd, STDOUT_FILENO);
  system.DuplicateTo(output_fd, STDERR_FILENO);
  // One console cannot serve several runs: no keys reach them.
  if (const UniqueFd null(system.Open("/dev/null", O_RDONLY, 0)); null.IsOpen()) {
    system.DuplicateTo(null.Get(), STDIN_FILENO);
  }
  // A parent that is gone must not take the child's record with it: writes
  // into its pipe fail instead of ending the child.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  system.SignalAction(SIGPIPE, &ignore, nullptr);

  RunOptions own = options;
  own.Port.SerialPortName = member.Port.c_str();
  own.Download.ReadSerialNumber = true;
  std::string record;
  const int status = PerformActions(own, &record);
  std::fflush(stdout);
  std::fflush(stderr);
  std::size_t sent = 0;
  while (sent < record.size()) {
    const ssize_t count = system.Write(report_fd, record.data() + sent, record.size() - sent);
    if (count <= 0) break;
    sent += static_cast<std::size_t>(count);
  }
  return status;
}

bool StartMember(const RunOptions& options, Member& member) {
  SystemInterface& system = System();
  int output[2] = {-1, -1};
  int report[2] = {-1, -1};
  if (system.MakePipe(output) != 0) return false;
  if (system.MakePipe(report) != 0) {
    system.Close(output[0]);
    system.Close(output[1]);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = system.Fork();
  if (pid == 0) {
    system.ExitChild(RunMember(options, member, output[1], report[1]));
  }
  system.Close(output[1]);
  system.Close(report[1]);
  member.Output.Reset(output[0]);
  member.Report.Reset(report[0]);
  if (pid < 0) {
    return false;
  }
  member.Pid = pid;
  return true;
}

// Relays the children's output until every pipe is at its end.
void RelayOutput(std::vector<Member>& members) {
  SystemInterface& system = System();
  std::array<char, 4096> chunk{};
  for (;;) {
    std::vector<pollfd> waits;
    std::vector<std::pair<Member*, UniqueFd*>> owners;
    for (Member& member : members) {
      for (UniqueFd* fd : {&member.Output, &member.Report}) {
        if (fd->IsOpen()) {
          waits.push_back(pollfd{fd->Get(), POLLIN, 0});
          owners.emplace_back(&member, fd);
        }
      }
    }
    if (waits.empty()) return;
    if (system.WaitAnyReadable(waits, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].revents == 0) continue;
      auto [member, fd] = owners[i];
      const ssize_t count = system.Read(fd->Get(), chunk.data(), chunk.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        fd->Reset();
        if (fd == &member->Output && !member->PendingLine.empty()) {
          PrintPrefixed(member->ShortName, member->PendingLine);
          member->PendingLine.clear();
        }
        continue;
      }
      const std::string_view bytes(chunk.data(), static_cast<std::size_t>(count));
      if (fd == &member->Output) {
        TakeOutput(*member, bytes);
      } else {
        member->ReportText.append(bytes);
      }
    }
  }
}

struct SummaryRow {
  std::string Port, Part, Serial, Outcome, Seconds;
};

SummaryRow RowOf(const Member& member) {
  using Json = nlohmann::json;
  SummaryRow row{member.ShortName, "-", "-", "", "-"};
  const Json record = Json::parse(member.ReportText, nullptr, false);
  if (record.is_object()) {
    if (record.value("part", Json()).is_string()) row.Part = record["part"].get<std::string>();
    if (record.value("serial_number", Json()).is_string()) {
      row.Serial = record["serial_number"].get<std::string>();
    }
    if (record.value("seconds", Json()).is_number()) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", record["seconds"].get<double>());
      row.Seconds = text;
    }
  }
  if (member.ExitStatus == kExitSuccess) {
    row.Outcome = "ok";
  } else {
    row.Outcome = "failed, status " + std::to_string(member.ExitStatus);
    if (record.is_object() && record.value("failure", Json()).is_object() &&
        record["failure"].value("name", Json()).is_string()) {
      row.Outcome += " (" + record["failure"]["name"].get<std::string>() + ")";
    } else if (member.ExitStatus > kExitSignalBase && member.ExitStatus < 255) {
      // Ended by a signal: its record went to the record file only.
      row.Outcome += " (signal " + std::to_string(member.ExitStatus - kExitSignalBase) + ")";
    }
  }
  return row;
}

void PrintSummary(const std::vector<Member>& members) {
  std::vector<SummaryRow> rows{{"port", "part", "serial number", "result", "seconds"}};
  for (const Member& member : members) rows.push_back(RowOf(member));
  std::array<std::size_t, 4> widths{};
  for (const SummaryRow& row : rows) {
    widths[0] = std::max(widths[0], row.Port.size());
    widths[1] = std::max(widths[1], row.Part.size());
    widths[2] = std::max(widths[2], row.Serial.size());
    widths[3] = std::max(widths[3], row.Outcome.size());
  }
  DebugPrintf(1, "Summary:\n");
  for (const SummaryRow& row : rows) {
    DebugPrintf(1, "  %-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]),
                row.Port.c_str(), static_cast<int>(widths[1]), row.Part.c_str(),
                static_cast<int>(widths[2]), row.Serial.c_str(), static_cast<int>(widths[3]),
                row.Outcome.c_str(), row.Seconds.c_str());
  }
}

}  // namespace

bool IsGang(const RunOptions& options) {
  return options.Port.SerialPortName != nullptr &&
         std::string_view(options.Port.SerialPortName).find(',') != std::string_view::npos;
}

std::vector<std::string> GangPorts(std::string_view argument) {
  std::vector<std::string> ports;
  for (;;) {
    const std::size_t comma = argument.find(',');
    ports.emplace_back(argument.substr(0, comma));
    if (comma == std::string_view::npos) break;
    argument.remove_prefix(comma + 1);
  }
  return ports;
}

std::string PortShortName(std::string_view port) {
  constexpr std::string_view kDevices = "/dev/";
  if (port.starts_with(kDevices)) {
    port.remove_prefix(kDevices.size());
  } else if (const std::size_t slash = port.rfind('/'); slash != std::string_view::npos) {
    port.remove_prefix(slash + 1);
  }
  return std::string(port);
}

bool CheckGangCommandLine(const RunOptions& options) {
  if (!IsGang(options)) return true;
  bool valid = true;
  const std::vector<std::string> ports = GangPorts(options.Port.SerialPortName);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].empty()) {
      DebugPrintf(1, "Several ports: port %zu of \"%s\" is empty\n", i + 1,
                  options.Port.SerialPortName);
      valid = false;
    } else if (std::find(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(i),
                         ports[i]) != ports.begin() + static_cast<std::ptrdiff_t>(i)) {
      DebugPrintf(1, "Several ports: %s is named twice\n", ports[i].c_str());
      valid = false;
    }
  }
  const TargetLineOptions& lines = options.Lines;
  if (lines.GpioResetPin || lines.GpioIspPin || lines.GpioChip != nullptr) {
    DebugPrintf(1,
                "-gpiorst, -gpioisp and -gpiochip cannot be used with several ports (one set of "
                "GPIO lines cannot reset each target on its own); use -control\n");
    valid = false;
  }
  const TerminalOptions& terminal = options.Terminal;
  if (terminal.TerminalAfterUpload || terminal.TerminalOnly || terminal.LocalEcho ||
      terminal.LogFile) {
    DebugPrintf(1,
                "-term, -termonly, -localecho and -logfile cannot be used with several ports "
                "(one console)\n");
    valid = false;
  }
  return valid;
}

int RunGang(const RunOptions& options) {
  // A record file that cannot be opened ends the run before any port is.
  if (options.RecordFile != nullptr) {
    RunFacts no_facts;
    ResultRecord check(no_facts);
    if (const Result opened = check.Open(options.RecordFile); opened.Failed()) {
      return opened.ExitStatus();
    }
  }
  std::vector<Member> members;
  for (const std::string& port : GangPorts(options.Port.SerialPortName)) {
    Member& member = members.emplace_back();
    member.Port = port;
    member.ShortName = PortShortName(port);
  }
  for (Member& member : members) {
    if (!StartMember(options, member)) {
      DebugPrintf(1, "%s: the run could not be started: %s\n", member.ShortName.c_str(),
                  std::strerror(errno));
    }
  }
  // A signal to the parent ends each run as it would end a single one.
  std::vector<pid_t> children;
  for (const Member& member : members) {
    if (member.Pid > 0) children.push_back(member.Pid);
  }
  ForwardSignalsTo(children);
  RelayOutput(members);
  for (Member& member : members) {
    if (member.Pid < 0) continue;
    int status = 0;
    if (System().WaitChild(member.Pid, status) == member.Pid) {
      member.ExitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                          : WIFSIGNALED(status) ? kExitSignalBase + WTERMSIG(status)
                                                : kExitNoResultCode;
    }
  }
  PrintSummary(members);
  for (const Member& member : members) {
    if (member.ExitStatus != kExitSuccess) return member.ExitStatus;
  }
  return kExitSuccess;
}

}  // namespace korvane
