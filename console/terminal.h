// Terminal mode: the target's output on standard output, typed keys to the
// target.
#pragma once

#include "base/run_options.h"
#include "base/result.h"
#include "serial/serial_port.h"

namespace korvane {

// Joins console and port until Escape; returns at once unless "-term" or
// "-termonly" was given. A port that hangs up ends it with status 31.
Result Terminal(const TerminalOptions& options, SerialPort& port);

}  // namespace korvane
