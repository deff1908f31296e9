#include "front/command_line.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/status.h"
#include "base/version.h"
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

// "--help", "-h" and "--version" anywhere on the command line answer the
// question and end the run, as in every other tool; letter case is
// ignored as for every option. The first of them wins.
std::optional<CommandLineOutcome> InformationRequest(std::span<char* const> arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (EqualsIgnoringAsciiCase(argument, "--help") || EqualsIgnoringAsciiCase(argument, "-h")) {
      return CommandLineOutcome::Help;
    }
    if (EqualsIgnoringAsciiCase(argument, "--version")) {
      return CommandLineOutcome::Version;
    }
  }
  return std::nullopt;
}

// Options that only change how the target's lines are driven do nothing
// when korvane drives none: said once, so nobody waits for a reset that
// will not come.
void WarnAboutIdleLineOptions(const TargetLineOptions& lines) {
  const bool gpio = lines.GpioResetPin != 0 && lines.GpioIspPin != 0;
  const bool modem_lines = lines.ControlLines && !gpio;
  std::string idle;
  if (lines.ControlSwap && !modem_lines) idle += " -controlswap";
  if (lines.ControlInvert && !modem_lines) idle += " -controlinv";
  if (lines.BootHold && !gpio && !lines.ControlLines) idle += " -boothold";
  if (idle.empty()) {
    return;
  }
  DebugPrintf(1, "Warning:%s: %s\n", idle.c_str(),
              gpio ? "no effect, the target's lines are the GPIO pins of -gpiorst/-gpioisp "
                     "(these options are for the RS232 lines of -control)"
                   : "no effect without -control (RS232 DTR/RTS) or -gpiorst<n> -gpioisp<n>: "
                     "korvane drives no reset or boot-loader line");
}

}  // namespace

CommandLineOutcome ParseCommandLine(std::span<char* const> arguments, RunOptions& options) {
  SetDebugLevel(2);
  if (const std::optional<CommandLineOutcome> request = InformationRequest(arguments)) {
    if (*request == CommandLineOutcome::Help) {
      PrintHelp();
    } else {
      DebugPrintf(1, "korvane version %s\n", kVersionText);
    }
    return *request;
  }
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
  WarnAboutIdleLineOptions(options.Lines);
  return CommandLineOutcome::Run;
}

int KorvaneMain(int argc, char* argv[]) {
  RunOptions options;
  const auto count = static_cast<std::size_t>(argc > 0 ? argc : 0);
  switch (ParseCommandLine(std::span<char* const>(argv, count), options)) {
    case CommandLineOutcome::Run:
      return PerformActions(options);
    case CommandLineOutcome::Help:
    case CommandLineOutcome::Version:
      return kExitSuccess;
    case CommandLineOutcome::Usage:
    case CommandLineOutcome::GpioPinsIncomplete:
      break;
  }
  return kExitUsage;
}

}  // namespace korvane
