#include "front/command_line.h"

#include <cstddef>
#include <string_view>

#include "base/debug_output.h"
#include "base/status.h"
#include "front/option_table.h"
#include "front/run_sequence.h"
#include "front/terminal_parameters.h"
#include "front/usage_text.h"

namespace korvane {

namespace {

// Program name, at least one option or file, device, baud rate, oscillator.
constexpr std::size_t kMinimumArgumentCount = 5;

void ReadOptionOrFileName(RunOptions& options, const char* argument) {
  if (const CommandLineOption* option = FindOption(MainOptions(), argument)) {
    ApplyOption(*option, options, argument);
    return;
  }
  if (CheckTerminalParameters(options, argument)) {
    return;
  }
  if (argument[0] == '-') {
    DebugPrintf(2, "Unknown command line option: \"%s\"\n", argument);
    return;
  }
  // A file name met now is loaded in the format in force now.
  options.FileList.push_back(InputFile{argument, options.Format});
}

// Only the leading decimal digits count, at most five; "12000kHz" gives
// "12000" and "abc" an empty text.
void ReadOscillator(OscillatorText& oscillator, const char* argument) {
  std::size_t count = 0;
  while (count < kOscillatorDigits && argument[count] >= '0' && argument[count] <= '9') {
    oscillator[count] = argument[count];
    ++count;
  }
  oscillator[count] = '\0';
}

}  // namespace

CommandLineOutcome ParseCommandLine(std::span<char* const> arguments, RunOptions& options) {
  SetDebugLevel(2);
  if (arguments.size() < kMinimumArgumentCount) {
    PrintBannerAndUsage();
    return CommandLineOutcome::Usage;
  }

  const std::size_t positional = arguments.size() - 3;
  for (std::size_t i = 1; i < positional; ++i) {
    ReadOptionOrFileName(options, arguments[i]);
  }
  ReadOscillator(options.Download.Oscillator, arguments[arguments.size() - 1]);
  options.Port.SerialPortName = arguments[positional];
  options.Port.BaudRateText = arguments[positional + 1];

  // Reset and boot-loader enable are pulsed together (ISP entry needs the
  // enable line low while reset is released), so one pin alone is useless.
  if ((options.Lines.GpioResetPin == 0) != (options.Lines.GpioIspPin == 0)) {
    DebugPrintf(1, "You must set both RST and ISP pins with -gpiorst<n> and -gpioisp<n>\n");
    return CommandLineOutcome::GpioPinsIncomplete;
  }
  return CommandLineOutcome::Run;
}

int KorvaneMain(int argc, char* argv[]) {
  RunOptions options;
  const auto count = static_cast<std::size_t>(argc > 0 ? argc : 0);
  if (ParseCommandLine(std::span<char* const>(argv, count), options) != CommandLineOutcome::Run) {
    return kExitUsage;
  }
  return PerformActions(options);
}

}  // namespace korvane
