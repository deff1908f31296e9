// The command line: options, positional arguments, banner and usage.
//   korvane [Options] file[ file[ ...]] comport baudrate Oscillator_in_kHz
#pragma once

#include <span>

#include "base/debug_output.h"
#include "base/run_options.h"

namespace korvane {

// The program's entry: fills the run options from the argument vector and
// hands them to PerformActions. Returns the process exit status.
int KorvaneMain(int argc, char* argv[]);

enum class CommandLineOutcome {
  Run,                 // the options are complete: PerformActions may run
  Usage,               // too few arguments: banner and usage were printed
  GpioPinsIncomplete,  // only one of -gpiorst / -gpioisp: the rule was printed
  Help,                // "--help" or "-h": banner and usage were printed
  Version,             // "--version": the version line was printed
  ListPorts,           // "--list-ports": the caller lists the serial ports
  Refused,             // an unknown option, a refused option value, baud rate or
                       // crystal frequency: each mistake was reported
};

// Everything KorvaneMain does before PerformActions: sets the output level
// to 2, reads `arguments` (argv[0] included) into `options` from left to
// right with every echo and every mistake reported, checks the baud rate
// and crystal texts, and checks the GPIO rule. `options` must be freshly
// constructed. Texts in the options point into `arguments`, which must
// outlive them.
CommandLineOutcome ParseCommandLine(Output& out, std::span<char* const> arguments, RunOptions& options);

}  // namespace korvane
