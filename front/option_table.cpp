#include "front/option_table.h"

#include <array>
#include <climits>
#include <cstdio>

#include "base/debug_output.h"
#include "base/decimal_text.h"

namespace korvane {

namespace {

constexpr char FoldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one decimal digit to a magnitude that stops growing at `limit`.
constexpr long long AppendDigit(long long magnitude, char digit, long long limit) {
  const long long next = magnitude * 10 + (digit - '0');
  return next > limit ? limit : next;
}

// A refused value goes straight to standard error, so it shows whatever the
// debug level is.
void ReportInvalidArgument(const char* option, const char* argument) {
  std::fprintf(stderr, "invalid argument for %s: \"%s\"\n", option, argument);
}

void ApplyWipe(RunOptions& options, const char*, std::string_view) {
  options.Download.WipeDevice = true;
  DebugPrintf(3, "Wipe entire device before writing.\n");
}

void ApplyBinary(RunOptions& options, const char*, std::string_view) {
  options.Format = FileFormat::Binary;
  DebugPrintf(3, "Binary format file input.\n");
}

void ApplyHex(RunOptions& options, const char*, std::string_view) {
  options.Format = FileFormat::Hex;
  DebugPrintf(3, "Hex format file input.\n");
}

void ApplyLogFile(RunOptions& options, const char*, std::string_view) {
  options.Terminal.LogFile = true;
  DebugPrintf(3, "Log terminal output.\n");
}

void ApplyDetectOnly(RunOptions& options, const char*, std::string_view) {
  options.Download.DetectOnly = true;
  options.ProgramChip = false;
  DebugPrintf(3, "Only detect LPC chip part id.\n");
}

void ApplyDebug(RunOptions&, const char*, std::string_view value) {
  // Stored before the echo: the echo shows only when the new level is 3 or more.
  SetDebugLevel(DebugLevelValue(value));
  DebugPrintf(3, "Turn on debug, level: %d.\n", DebugLevel());
}

void ApplyBootHold(RunOptions& options, const char*, std::string_view) {
  options.Lines.BootHold = true;
  DebugPrintf(3, "hold EnableBootLoader asserted throughout programming sequence.\n");
}

void ApplyDoNotStart(RunOptions& options, const char*, std::string_view) {
  options.Download.NoStart = true;
  DebugPrintf(3, "Do NOT start MCU after programming.\n");
}

void ApplyTry(RunOptions& options, const char* argument, std::string_view value) {
  const int attempts = SignedDecimalValue(value);
  if (attempts < 1) {
    ReportInvalidArgument("-try", argument);
    return;
  }
  options.Download.SyncAttempts = attempts;
  options.Download.SyncAttemptsGiven = true;
  DebugPrintf(3, "Retry count: %d.\n", attempts);
}

// Host GPIO numbers are taken modulo 256; the echo shows the number as typed.
void ApplyGpioReset(RunOptions& options, const char* argument, std::string_view value) {
  const int pin = SignedDecimalValue(value);
  if (pin < 1) {
    ReportInvalidArgument("-gpiorst", argument);
    return;
  }
  options.Lines.GpioResetPin = pin % 256;
  DebugPrintf(3, "GPIO RST: %d.\n", pin);
}

void ApplyGpioIsp(RunOptions& options, const char* argument, std::string_view value) {
  const int pin = SignedDecimalValue(value);
  if (pin < 1) {
    ReportInvalidArgument("-gpioisp", argument);
    return;
  }
  options.Lines.GpioIspPin = pin % 256;
  DebugPrintf(3, "GPIO ISP: %d.\n", pin);
}

void ApplyControl(RunOptions& options, const char*, std::string_view) {
  options.Lines.ControlLines = true;
  DebugPrintf(3, "Use RTS/DTR to control target state.\n");
}

void ApplyControlSwap(RunOptions& options, const char*, std::string_view) {
  options.Lines.ControlSwap = true;
  DebugPrintf(3, "Use RTS to control reset, and DTR to control P0.14(ISP).\n");
}

void ApplyControlInvert(RunOptions& options, const char*, std::string_view) {
  options.Lines.ControlInvert = true;
  DebugPrintf(3, "Invert state of RTS & DTR (0=true/assert/set, 1=false/deassert/clear).\n");
}

void ApplyHalfDuplex(RunOptions& options, const char*, std::string_view) {
  options.Port.HalfDuplex = true;
  DebugPrintf(3, "halfduplex serial communication.\n");
}

void ApplyWriteDelay(RunOptions& options, const char*, std::string_view) {
  options.Port.WriteDelay = true;
  DebugPrintf(3, "Write delay enabled.\n");
}

void ApplyAnalogDevices(RunOptions& options, const char*, std::string_view) {
  options.Family = TargetFamily::AnalogDevices;
  DebugPrintf(2, "Target: Analog Devices.\n");
}

void ApplyNxp(RunOptions& options, const char*, std::string_view) {
  options.Family = TargetFamily::Nxp;
  DebugPrintf(2, "Target: NXP.\n");
}

void ApplyVerify(RunOptions& options, const char*, std::string_view) {
  options.Download.VerifyFlash = true;
  DebugPrintf(2, "Verify after copy RAM to Flash.\n");
}

// Exact options never shadow one another, so "-control" does not take
// "-controlswap"; the prefix options are the only ones with a value.
constexpr std::array<CommandLineOption, 20> kMainOptions = {{
    {"-wipe", OptionMatch::Exact, ApplyWipe},
    {"-bin", OptionMatch::Exact, ApplyBinary},
    {"-hex", OptionMatch::Exact, ApplyHex},
    {"-logfile", OptionMatch::Exact, ApplyLogFile},
    {"-detectonly", OptionMatch::Exact, ApplyDetectOnly},
    {"-debug", OptionMatch::Prefix, ApplyDebug},
    {"-boothold", OptionMatch::Exact, ApplyBootHold},
    {"-donotstart", OptionMatch::Exact, ApplyDoNotStart},
    {"-try", OptionMatch::Prefix, ApplyTry},
    {"-gpiorst", OptionMatch::Prefix, ApplyGpioReset},
    {"-gpioisp", OptionMatch::Prefix, ApplyGpioIsp},
    {"-control", OptionMatch::Exact, ApplyControl},
    {"-controlswap", OptionMatch::Exact, ApplyControlSwap},
    {"-controlinv", OptionMatch::Exact, ApplyControlInvert},
    {"-halfduplex", OptionMatch::Exact, ApplyHalfDuplex},
    {"-writedelay", OptionMatch::Exact, ApplyWriteDelay},
    {"-ADARM", OptionMatch::Exact, ApplyAnalogDevices},
    {"-NXPARM", OptionMatch::Exact, ApplyNxp},
    {"-PHILIPSARM", OptionMatch::Exact, ApplyNxp},
    {"-Verify", OptionMatch::Exact, ApplyVerify},
}};

constexpr bool AllOptionsStartWithDash() {
  for (const CommandLineOption& option : kMainOptions) {
    if (option.Text.empty() || option.Text.front() != '-') return false;
  }
  return true;
}
static_assert(AllOptionsStartWithDash());

bool Matches(const CommandLineOption& option, std::string_view argument) {
  if (option.Match == OptionMatch::Exact) {
    return EqualsIgnoringAsciiCase(argument, option.Text);
  }
  return argument.size() >= option.Text.size() &&
         EqualsIgnoringAsciiCase(argument.substr(0, option.Text.size()), option.Text);
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

int DebugLevelValue(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && !IsDecimalDigit(value[i])) ++i;
  if (i == value.size()) return 4;
  long long level = 0;
  for (; i < value.size() && IsDecimalDigit(value[i]); ++i) {
    level = AppendDigit(level, value[i], INT_MAX);
  }
  return static_cast<int>(level);
}

int SignedDecimalValue(std::string_view value) {
  return static_cast<int>(LeadingDecimal(value, INT_MIN, INT_MAX));
}

std::span<const CommandLineOption> MainOptions() { return kMainOptions; }

const CommandLineOption* FindOption(std::span<const CommandLineOption> options,
                                    std::string_view argument) {
  for (const CommandLineOption& option : options) {
    if (Matches(option, argument)) return &option;
  }
  return nullptr;
}

void ApplyOption(const CommandLineOption& option, RunOptions& options, const char* argument) {
  const std::string_view whole(argument);
  const std::string_view value =
      option.Match == OptionMatch::Prefix ? whole.substr(option.Text.size()) : std::string_view{};
  option.Apply(options, argument, value);
}

}  // namespace korvane
