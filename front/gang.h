// A gang of ports: several ports in the port argument, separated by commas
// ("/dev/ttyUSB0,/dev/ttyUSB1"), program the same image into each part in
// parallel. One child process per port (process/child_runs.h) runs the
// normal single-port run (PerformActions: its own port lock, its own modem
// lines with -control, its own result record); the parent prefixes every
// line the children print with the port's short name ("ttyUSB0: "), and
// prints a summary table at the end (port, part, serial number, result,
// seconds).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "base/run_options.h"
#include "os/system_interface.h"

namespace korvane {

// True when the port argument names several ports.
[[nodiscard]] bool IsGang(const RunOptions& options);

// The ports of the port argument, in order.
[[nodiscard]] std::vector<std::string> GangPorts(std::string_view argument);

// The port's name in prefixes and the summary: the path without "/dev/".
[[nodiscard]] std::string PortShortName(std::string_view port);

// False, after saying why, for what a gang cannot do: an empty port name,
// a port named twice, the GPIO options (one set of pins cannot reset several
// targets one by one) and the terminal options (one console).
[[nodiscard]] bool CheckGangCommandLine(Output& out, const RunOptions& options);

// Runs the gang and returns the process exit status: 0 when every part
// succeeded, otherwise the status of the first failing port in argument
// order.
int RunGang(Output& out, SystemInterface& system, const RunOptions& options);

}  // namespace korvane
