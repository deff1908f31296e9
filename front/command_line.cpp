#include "front/command_line.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "base/version.h"
#include "front/gang.h"
#include "front/nearest_option.h"
#include "front/operation_option.h"
#include "front/option_table.h"
#include "front/run_sequence.h"
#include "front/terminal_parameters.h"
#include "front/usage_text.h"
#include "os/posix_system.h"
#include "process/broken_pipe.h"
#include "serial/baud_rate.h"
#include "process/settings_restore.h"
#include "process/signal_exit.h"
#include "serial/port_list.h"
#include "serial/port_name.h"

namespace korvane {

namespace {

// Program name, at least one option or file, device, baud rate, oscillator.
constexpr std::size_t kMinimumArgumentCount = 5;

// False for an unknown option or a refused value, after its report.
bool ReadOptionOrFileName(Output& out, RunOptions& options, const char* argument) {
  if (const CommandLineOption* option = FindOption(MainOptions(), argument)) {
    return ApplyOption(out, *option, options, argument);
  }
  if (CheckTerminalParameters(out, options, argument)) {
    return true;
  }
  if (argument[0] == '-') {
    if (const std::optional<std::string> nearest = NearestOptionName(argument)) {
      out.Printf(1, "Unknown command line option: \"%s\"; the nearest known option is %s\n",
                 argument, nearest->c_str());
    } else {
      out.Printf(1, "Unknown command line option: \"%s\" (korvane --help lists the options)\n",
                 argument);
    }
    return false;
  }
  // A file name met now is loaded in the format in force now.
  options.FileList.push_back(InputFile{argument, options.Format});
  return true;
}

// The crystal frequency in kHz: one to five decimal digits, optionally
// followed by "kHz" in any letter case ("12000", "12000kHz", "0"). The boot
// ROM takes the digits as they are (LPC2xxx times flash programming by
// them), so anything else ("12MHz", "12.000", "123456789") is refused.
bool ReadOscillator(Output& out, OscillatorText& oscillator, std::string_view argument) {
  std::string_view digits = argument;
  if (digits.size() > 3 && EqualsIgnoringAsciiCase(digits.substr(digits.size() - 3), "kHz")) {
    digits.remove_suffix(3);
  }
  if (!IsDecimalText(digits) || digits.size() > kOscillatorDigits) {
    out.Printf(1,
                "Oscillator frequency \"%.*s\" refused: give the crystal frequency in kHz as 1 to "
                "5 digits, optionally followed by kHz (12000 or 12000kHz)\n",
                static_cast<int>(argument.size()), argument.data());
    return false;
  }
  digits.copy(oscillator.data(), digits.size());
  oscillator[digits.size()] = '\0';
  return true;
}

// Digits only: "115200abc" is a typing mistake, not 115200. Whether the
// number is a speed the port offers is the port's check.
bool CheckBaudRateText(Output& out, std::string_view text) {
  if (IsDecimalText(text)) {
    return true;
  }
  out.Printf(1, "Baud rate \"%.*s\" refused: give digits only, a rate from %ld to %ld\n",
              static_cast<int>(text.size()), text.data(), kLowestBaud, kHighestBaud);
  return false;
}

// "--help", "-h", "--version" and "--list-ports" anywhere on the command
// line answer the question and end the run, as in every other tool; letter
// case is ignored as for every option. The first of them wins.
std::optional<CommandLineOutcome> InformationRequest(std::span<char* const> arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (EqualsIgnoringAsciiCase(argument, "--help") || EqualsIgnoringAsciiCase(argument, "-h")) {
      return CommandLineOutcome::Help;
    }
    if (EqualsIgnoringAsciiCase(argument, "--version")) {
      return CommandLineOutcome::Version;
    }
    if (EqualsIgnoringAsciiCase(argument, "--list-ports")) {
      return CommandLineOutcome::ListPorts;
    }
  }
  return std::nullopt;
}

// With too few arguments, which of the command line's places are empty:
// the arguments given fill them from the left, a port name (a /dev/ path
// or a network address) taking the comport place; a file is missing only
// where an option that works without one was not given.
std::string MissingArgumentsText(std::span<char* const> arguments) {
  bool file_needed = true;
  std::vector<std::string_view> given;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.starts_with("-")) {
      for (const char* fileless :
           {"-detectonly", "-termonly", "-eraseonly", "-blankcheck", "-serialnumber"}) {
        if (EqualsIgnoringAsciiCase(argument, fileless)) file_needed = false;
      }
      continue;
    }
    given.push_back(argument);
  }
  std::size_t files = 0;
  while (files < given.size() && !given[files].starts_with("/dev/") &&
         given[files].find("://") == std::string_view::npos && files + 1 < given.size()) {
    ++files;
  }
  const bool port_given = files < given.size() &&
                          (given[files].starts_with("/dev/") ||
                           given[files].find("://") != std::string_view::npos);
  if (!port_given) files = given.size();
  std::vector<std::string_view> missing;
  if (files == 0 && file_needed) missing.push_back("file");
  constexpr std::string_view kPlaces[] = {"comport", "baudrate", "Oscillator_in_kHz"};
  const std::size_t filled = given.size() - files;
  for (std::size_t place = filled; place < std::size(kPlaces); ++place) {
    missing.push_back(kPlaces[place]);
  }
  std::string text = missing.size() == 1 ? "Missing argument: " : "Missing arguments: ";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) text += i + 1 == missing.size() ? " and " : ", ";
    text += missing[i];
  }
  return text + "\n";
}

// On a GPIO character device the numbers are line offsets, which a chip
// counts in 16 bits; a chip without both lines is refused too.
bool CheckGpioChipLines(const TargetLineOptions& lines) {
  if (lines.GpioChip == nullptr) {
    return true;
  }
  bool valid = true;
  if (!lines.GpioPins()) {
    std::fprintf(stderr,
                 "-gpiochip%s: give the reset and boot-loader-enable lines on the chip with "
                 "-gpiorst<n> -gpioisp<n>\n",
                 lines.GpioChip);
    valid = false;
  }
  const std::pair<const char*, const std::optional<int>*> pins[] = {
      {"-gpiorst", &lines.GpioResetPin}, {"-gpioisp", &lines.GpioIspPin}};
  for (const auto& [option, pin] : pins) {
    if (pin->has_value() && **pin > kMaxChipLineOffset) {
      std::fprintf(stderr,
                   "invalid argument for %s: \"%s%d\" (line offsets on a GPIO chip go up to %d)\n",
                   option, option, **pin, kMaxChipLineOffset);
      valid = false;
    }
  }
  return valid;
}

// Options that only change how the target's lines are driven do nothing
// when korvane drives none: said once, so nobody waits for a reset that
// will not come.
void WarnAboutIdleLineOptions(Output& out, const TargetLineOptions& lines) {
  const bool gpio = lines.GpioPins();
  const bool modem_lines = lines.ControlLines && !gpio;
  std::string idle;
  if (lines.ControlSwap && !modem_lines) idle += " -controlswap";
  if (lines.ControlInvert && !modem_lines) idle += " -controlinv";
  if (lines.BootHold && !gpio && !lines.ControlLines) idle += " -boothold";
  if (idle.empty()) {
    return;
  }
  out.Printf(1, "Warning:%s: %s\n", idle.c_str(),
              gpio ? "no effect, the target's lines are the GPIO pins of -gpiorst/-gpioisp "
                     "(these options are for the RS232 lines of -control)"
                   : "no effect without -control (RS232 DTR/RTS) or -gpiorst<n> -gpioisp<n>: "
                     "korvane drives no reset or boot-loader line");
}

}  // namespace

CommandLineOutcome ParseCommandLine(Output& out, std::span<char* const> arguments, RunOptions& options) {
  out.SetLevel(2);
  out.DiscardHeldMessages();
  if (const std::optional<CommandLineOutcome> request = InformationRequest(arguments)) {
    // "--list-ports" is answered by the caller, which holds the system the
    // ports are read through.
    if (*request == CommandLineOutcome::Help) {
      PrintHelp(out);
    } else if (*request == CommandLineOutcome::Version) {
      out.Printf(1, "korvane version %s\n", kVersionText);
    }
    return *request;
  }
  if (arguments.size() < kMinimumArgumentCount) {
    PrintBannerAndUsage(out);
    out.Printf(1, "\n%s", MissingArgumentsText(arguments).c_str());
    return CommandLineOutcome::Usage;
  }

  // Every argument is read and every mistake reported before the run is
  // refused: nothing reaches the port from a command line with a mistake.
  bool valid = true;
  const std::size_t positional = arguments.size() - 3;
  for (std::size_t i = 1; i < positional; ++i) {
    valid = ReadOptionOrFileName(out, options, arguments[i]) && valid;
  }
  options.Port.SerialPortName = arguments[positional];
  options.Port.BaudRateText = arguments[positional + 1];
  valid = CheckBaudRateText(out, options.Port.BaudRateText) && valid;
  valid = ReadOscillator(out, options.Download.Oscillator, arguments[arguments.size() - 1]) && valid;

  // Reset and boot-loader enable are pulsed together (ISP entry needs the
  // enable line low while reset is released), so one pin alone is useless.
  if (options.Lines.GpioResetPin.has_value() != options.Lines.GpioIspPin.has_value()) {
    out.Printf(1, "You must set both RST and ISP pins with -gpiorst<n> and -gpioisp<n>\n");
    return CommandLineOutcome::GpioPinsIncomplete;
  }
  valid = CheckGpioChipLines(options.Lines) && valid;
  valid = CheckGangCommandLine(out, options) && valid;
  if (options.Port.SerialPortName != nullptr) {
    const bool modem_lines = options.Lines.ControlLines && !options.Lines.GpioPins();
    for (const std::string& port : GangPorts(options.Port.SerialPortName)) {
      valid = CheckPortName(out, port.c_str(), modem_lines) && valid;
    }
  }
  valid = (!valid || CheckOperationCommandLine(out, options)) && valid;
  if (!valid) {
    return CommandLineOutcome::Refused;
  }
  WarnAboutIdleLineOptions(out, options.Lines);
  return CommandLineOutcome::Run;
}

namespace {

int RunCommandLine(Output& out, SystemInterface& system, int argc, char* argv[]) {
  RunOptions options;
  const auto count = static_cast<std::size_t>(argc > 0 ? argc : 0);
  switch (ParseCommandLine(out, std::span<char* const>(argv, count), options)) {
    case CommandLineOutcome::Run:
      return IsGang(options) ? RunGang(out, system, options) : PerformActions(out, system, options);
    case CommandLineOutcome::ListPorts:
      out.Printf(1, "%s", PortListText(ListSerialPorts(system, "/")).c_str());
      [[fallthrough]];
    case CommandLineOutcome::Help:
    case CommandLineOutcome::Version:
      // The text is the whole answer: one that did not reach its reader
      // (a full disk, a closed pipe) is a failure.
      return out.StandardOutputFailed() ? kExitUsage : kExitSuccess;
    case CommandLineOutcome::Refused:
      return kExitInvalidCommandLine;
    case CommandLineOutcome::Usage:
    case CommandLineOutcome::GpioPinsIncomplete:
      break;
  }
  return kExitUsage;
}

}  // namespace

int KorvaneMain(int argc, char* argv[]) {
  // Every call to the operating system goes through this one system
  // interface, passed down like the output.
  PosixSystem system;
  // A closed standard output ("| head") never stops a download.
  IgnoreBrokenPipe(system);
  // Everything the run prints goes through this one output; a signal
  // finds what it must put back in the snapshot, and ends the process with
  // 128 + its number once it has.
  Output out;
  SignalSnapshot snapshot(out, system, ExitAfterSignal);
  const SnapshotHeldForSignals held(snapshot);
  const int status = RunCommandLine(out, system, argc, argv);
  // At -debug0 a failed run still says why.
  if (status != kExitSuccess) {
    out.PrintHeldMessages();
  }
  return status;
}

}  // namespace korvane
