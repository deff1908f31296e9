#include "front/command_line.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "front/debug_output.h"
#include "front/option_table.h"
#include "front/process_exit.h"
#include "front/run_sequence.h"
#include "front/status.h"
#include "front/terminal_parameters.h"
#include "front/usage_text.h"

namespace korvane {

namespace {

// Program name, at least one option or file, device, baud rate, oscillator.
constexpr std::size_t kMinimumArgumentCount = 5;
constexpr std::size_t kOscillatorDigits = sizeof(IspContext::OscillatorText) - 1;

// A file name met now is loaded in the format in force now. The list is kept
// newest first; the loader walks it back to command-line order.
void AddFileName(IspContext& context, const char* argument) {
  std::unique_ptr<FileListNode> node;
  try {
    node = std::make_unique<FileListNode>();
  } catch (const std::bad_alloc&) {
    DebugPrintf(1, "Error %d Could not allocated memory for file node %s\n", kLoadNoMemoryForNode,
                argument);
    DebugPrintf(2, "Unknown command line option: \"%s\"\n", argument);
    return;
  }
  node->FileName = argument;
  node->IsHex = context.FileFormat == kFileFormatHex ? 1 : 0;
  node->Next = std::move(context.FileList);
  context.FileList = std::move(node);
}

void ReadOptionOrFileName(IspContext& context, const char* argument) {
  if (const CommandLineOption* option = FindOption(MainOptions(), argument)) {
    ApplyOption(*option, context, argument);
    return;
  }
  if (CheckTerminalParameters(context, argument)) {
    return;
  }
  if (argument[0] == '-') {
    DebugPrintf(2, "Unknown command line option: \"%s\"\n", argument);
    return;
  }
  AddFileName(context, argument);
}

// Only the leading decimal digits count, at most five; "12000kHz" gives
// "12000" and "abc" an empty text.
void ReadOscillator(IspContext& context, const char* argument) {
  std::size_t count = 0;
  while (count < kOscillatorDigits && argument[count] >= '0' && argument[count] <= '9') {
    context.OscillatorText[count] = argument[count];
    ++count;
  }
  context.OscillatorText[count] = '\0';
}

}  // namespace

CommandLineOutcome ParseCommandLine(std::span<char* const> arguments, IspContext& context) {
  debug_level = 2;
  if (arguments.size() < kMinimumArgumentCount) {
    debug_level = 2;
    PrintBannerAndUsage();
    return CommandLineOutcome::Usage;
  }

  const std::size_t positional = arguments.size() - 3;
  for (std::size_t i = 1; i < positional; ++i) {
    ReadOptionOrFileName(context, arguments[i]);
  }
  ReadOscillator(context, arguments[arguments.size() - 1]);
  context.SerialPortName = arguments[positional];
  context.BaudRateText = arguments[positional + 1];

  // Reset and boot-loader enable are pulsed together (ISP entry needs the
  // enable line low while reset is released), so one pin alone is useless.
  if ((context.GpioResetPin == 0) != (context.GpioIspPin == 0)) {
    DebugPrintf(1, "You must set both RST and ISP pins with -gpiorst<n> and -gpioisp<n>\n");
    return CommandLineOutcome::GpioPinsIncomplete;
  }
  return CommandLineOutcome::Run;
}

int KorvaneMain(int argc, char* argv[]) {
  // Lives until the process ends: stages end the process from inside the run.
  IspContext context;
  const auto count = static_cast<std::size_t>(argc > 0 ? argc : 0);
  if (ParseCommandLine(std::span<char* const>(argv, count), context) != CommandLineOutcome::Run) {
    ExitProcess(kExitUsage);
  }
  PerformActions(context);
  return kExitSuccess;
}

}  // namespace korvane
