/*
 * Splits a comma-separated port argument into members, refuses what a gang cannot do, and runs the
 * gang. Each port gets one child that runs the ordinary PerformActions with that port and
 * serial-number reading forced on, and hands back its result record as text. The parent relays
 * every child line behind the port's short name and waits for all children. It then parses each
 * record into one row of a padded summary table. The first non-success exit status in port order
 * becomes the gang's status.
 */
#include "front/gang.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/debug_output.h"
#include "base/status.h"
#include "front/run_sequence.h"
#include "process/child_runs.h"
#include "process/forward_signals.h"
#include "record/result_record.h"
#include "record/run_facts.h"

namespace korvane {

namespace {

// One port's run as the parent sees it.
struct Member {
  // The port path exactly as given in the argument.
  std::string Port;
  // The prefix and summary name, from PortShortName.
  std::string ShortName;
};

void PrintPrefixed(const std::string& name, std::string_view line) {
  // Flushes after every line, so lines from different ports appear as they arrive and not when the
  // stdout buffer fills.
  std::fprintf(stdout, "%s: %.*s\n", name.c_str(), static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

// In the child: the normal run on its one port, its record text as the
// report. Returns the child's exit status.
int RunMember(Output& out, SystemInterface& system, const RunOptions& options, const Member& member,
              std::string& record) {
  // A copy, so only this run's port name and serial-number flag change; the c_str pointer is valid
  // as long as `member` lives.
  RunOptions own = options;
  own.Port.SerialPortName = member.Port.c_str();
  // Forced on so the record carries the serial number the summary shows.
  own.Download.ReadSerialNumber = true;
  return PerformActions(out, system, own, &record);
}

struct SummaryRow {
  std::string Port, Part, Serial, Outcome, Seconds;
};

SummaryRow RowOf(const Member& member, const ChildRun& run) {
  using Json = nlohmann::json;
  // Columns default to "-", so a child whose record is missing or unreadable still gets a full
  // row; Outcome is always set below.
  SummaryRow row{member.ShortName, "-", "-", "", "-"};
  // With exceptions off, malformed or empty report text parses to a discarded value, which is not
  // an object, so every field lookup below is skipped.
  const Json record = Json::parse(run.Report, nullptr, false);
  if (record.is_object()) {
    if (record.value("part", Json()).is_string()) row.Part = record["part"].get<std::string>();
    if (record.value("serial_number", Json()).is_string()) {
      row.Serial = record["serial_number"].get<std::string>();
    }
    if (record.value("seconds", Json()).is_number()) {
      char text[32];
      // One decimal place: 12.345 seconds shows as 12.3.
      std::snprintf(text, sizeof text, "%.1f", record["seconds"].get<double>());
      row.Seconds = text;
    }
  }
  if (run.ExitStatus == kExitSuccess) {
    row.Outcome = "ok";
  } else {
    row.Outcome = "failed, status " + std::to_string(run.ExitStatus);
    // A failure name from the record takes precedence over reading the status as a signal.
    if (record.is_object() && record.value("failure", Json()).is_object() &&
        record["failure"].value("name", Json()).is_string()) {
      row.Outcome += " (" + record["failure"]["name"].get<std::string>() + ")";
    } else if (run.ExitStatus > kExitSignalBase && run.ExitStatus < 255) {
      // Ended by a signal: its record went to the record file only.
      row.Outcome += " (signal " + std::to_string(run.ExitStatus - kExitSignalBase) + ")";
    }
  }
  return row;
}

void PrintSummary(Output& out, const std::vector<Member>& members, const std::vector<ChildRun>& runs) {
  // The header is the first row, so the column widths also fit the header words.
  std::vector<SummaryRow> rows{{"port", "part", "serial number", "result", "seconds"}};
  for (std::size_t i = 0; i < members.size(); ++i) rows.push_back(RowOf(members[i], runs[i]));
  // Only the first four columns are padded; seconds is last and printed as is. Ports "ttyUSB0" and
  // "ttyUSB10" give a port width of 8, so "port" gets four spaces of padding.
  std::array<std::size_t, 4> widths{};
  for (const SummaryRow& row : rows) {
    widths[0] = std::max(widths[0], row.Port.size());
    widths[1] = std::max(widths[1], row.Part.size());
    widths[2] = std::max(widths[2], row.Serial.size());
    widths[3] = std::max(widths[3], row.Outcome.size());
  }
  out.Printf(1, "Summary:\n");
  for (const SummaryRow& row : rows) {
    out.Printf(1, "  %-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]),
                row.Port.c_str(), static_cast<int>(widths[1]), row.Part.c_str(),
                static_cast<int>(widths[2]), row.Serial.c_str(), static_cast<int>(widths[3]),
                row.Outcome.c_str(), row.Seconds.c_str());
  }
}

}  // namespace

bool IsGang(const RunOptions& options) {
  // Any comma makes a gang, even a trailing one: "/dev/ttyUSB0," is that port plus an empty one,
  // which CheckGangCommandLine then refuses.
  return options.Port.SerialPortName != nullptr &&
         std::string_view(options.Port.SerialPortName).find(',') != std::string_view::npos;
}

std::vector<std::string> GangPorts(std::string_view argument) {
  std::vector<std::string> ports;
  // Splits at every comma and keeps empty pieces: "a,,b" gives "a", "", "b", and "a," gives "a",
  // ""; text with no comma gives itself alone.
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
  // "/dev/ttyUSB0" gives "ttyUSB0"; "/dev/serial/by-id/x" gives "serial/by-id/x", because only the
  // /dev/ prefix is dropped; "ports/COM3" gives "COM3".
  if (port.starts_with(kDevices)) {
    port.remove_prefix(kDevices.size());
  } else if (const std::size_t slash = port.rfind('/'); slash != std::string_view::npos) {
    port.remove_prefix(slash + 1);
  }
  return std::string(port);
}

bool CheckGangCommandLine(Output& out, const RunOptions& options) {
  if (!IsGang(options)) return true;
  bool valid = true;
  const std::vector<std::string> ports = GangPorts(options.Port.SerialPortName);
  // Every problem is reported before returning false, not only the first.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // A port is flagged when it already appears earlier, so "a,b,a,a" reports a twice: at the
    // third and at the fourth position.
    if (ports[i].empty()) {
      out.Printf(1, "Several ports: port %zu of \"%s\" is empty\n", i + 1,
                  options.Port.SerialPortName);
      valid = false;
    } else if (std::find(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(i),
                         ports[i]) != ports.begin() + static_cast<std::ptrdiff_t>(i)) {
      out.Printf(1, "Several ports: %s is named twice\n", ports[i].c_str());
      valid = false;
    }
  }
  const TargetLineOptions& lines = options.Lines;
  if (lines.GpioResetPin || lines.GpioIspPin || lines.GpioChip != nullptr) {
    out.Printf(1,
                "-gpiorst, -gpioisp and -gpiochip cannot be used with several ports (one set of "
                "GPIO lines cannot reset each target on its own); use -control\n");
    valid = false;
  }
  const TerminalOptions& terminal = options.Terminal;
  if (terminal.TerminalAfterUpload || terminal.TerminalOnly || terminal.LocalEcho ||
      terminal.LogFile) {
    out.Printf(1,
                "-term, -termonly, -localecho and -logfile cannot be used with several ports "
                "(one console)\n");
    valid = false;
  }
  return valid;
}

int RunGang(Output& out, SystemInterface& system, const RunOptions& options) {
  // A record file that cannot be opened ends the run before any port is.
  if (options.RecordFile != nullptr) {
    RunFacts no_facts;
    // A throwaway record with empty facts only tests that the file can be opened, before any child
    // starts.
    ResultRecord check(out, system, no_facts);
    if (const Result opened = check.Open(options.RecordFile); opened.Failed()) {
      return opened.ExitStatus();
    }
  }
  std::vector<Member> members;
  for (const std::string& port : GangPorts(options.Port.SerialPortName)) {
    members.push_back(Member{port, PortShortName(port)});
  }
  std::vector<ChildRun> runs(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    ChildRun& run = runs[i];
    // members and runs are not resized after this loop, so the references captured by these
    // lambdas stay valid while the children run.
    run.Work = [&out, &system, &options, &member](std::string& record) {
      return RunMember(out, system, options, member, record);
    };
    run.OnLine = [&member](std::string_view line) { PrintPrefixed(member.ShortName, line); };
    // A run that cannot start is reported, and the loop goes on with the other ports.
    if (!StartChildRun(system, run)) {
      out.Printf(1, "%s: the run could not be started: %s\n", member.ShortName.c_str(),
                  std::strerror(errno));
    }
  }
  // A signal to the parent ends each run as it would end a single one.
  std::vector<pid_t> children;
  for (const ChildRun& run : runs) {
    // Only runs that got a process id are given signals.
    if (run.Pid > 0) children.push_back(run.Pid);
  }
  // Set up before relaying and waiting, so forwarding covers the time the children run.
  ForwardSignalsTo(children);
  RelayChildRuns(system, runs);
  WaitForChildRuns(system, runs);
  // Printed only after every child has been waited for, so each report and exit status is final.
  PrintSummary(out, members, runs);
  // Scanned in argument order, so the status returned is the first failing port's, not that of the
  // first run to fail in time.
  for (const ChildRun& run : runs) {
    if (run.ExitStatus != kExitSuccess) return run.ExitStatus;
  }
  return kExitSuccess;
}

}  // namespace korvane
