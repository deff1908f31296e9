// The command line: options, positional arguments, banner and usage.
//   korvane [Options] file[ file[ ...]] comport baudrate Oscillator_in_kHz
#pragma once

#include <span>

#include "front/isp_context.h"

namespace korvane {

// The program's entry: fills the run context from the argument vector and
// hands it to PerformActions. Returns the process exit status.
int KorvaneMain(int argc, char* argv[]);

enum class CommandLineOutcome {
  Run,                 // the context is complete: PerformActions may run
  Usage,               // too few arguments: banner and usage were printed
  GpioPinsIncomplete,  // only one of -gpiorst / -gpioisp: the rule was printed
};

// Everything KorvaneMain does before PerformActions, without ending the
// process: sets debug_level to 2, reads `arguments` (argv[0] included) into
// `context` from left to right with every echo, and checks the GPIO rule.
// `context` must be freshly constructed. Texts in the context point into
// `arguments`, which must outlive it.
CommandLineOutcome ParseCommandLine(std::span<char* const> arguments, IspContext& context);

}  // namespace korvane
