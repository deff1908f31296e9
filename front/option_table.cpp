#include "front/option_table.h"

#include <array>
#include <climits>
#include <cstdio>

#include "front/debug_output.h"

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

void ApplyWipe(IspContext& context, const char*, std::string_view) {
  context.WipeDevice = 1;
  DebugPrintf(3, "Wipe entire device before writing.\n");
}

void ApplyBinary(IspContext& context, const char*, std::string_view) {
  context.FileFormat = kFileFormatBinary;
  DebugPrintf(3, "Binary format file input.\n");
}

void ApplyHex(IspContext& context, const char*, std::string_view) {
  context.FileFormat = kFileFormatHex;
  DebugPrintf(3, "Hex format file input.\n");
}

void ApplyLogFile(IspContext& context, const char*, std::string_view) {
  context.LogFile = 1;
  DebugPrintf(3, "Log terminal output.\n");
}

void ApplyDetectOnly(IspContext& context, const char*, std::string_view) {
  context.DetectOnly = 1;
  context.ProgramChip = 0;
  DebugPrintf(3, "Only detect LPC chip part id.\n");
}

void ApplyDebug(IspContext&, const char*, std::string_view value) {
  // Stored before the echo: the echo shows only when the new level is 3 or more.
  debug_level = DebugLevelValue(value);
  DebugPrintf(3, "Turn on debug, level: %d.\n", debug_level);
}

void ApplyBootHold(IspContext& context, const char*, std::string_view) {
  context.BootHold = 1;
  DebugPrintf(3, "hold EnableBootLoader asserted throughout programming sequence.\n");
}

void ApplyDoNotStart(IspContext& context, const char*, std::string_view) {
  context.NoStart = 1;
  DebugPrintf(3, "Do NOT start MCU after programming.\n");
}

void ApplyTry(IspContext& context, const char* argument, std::string_view value) {
  const int attempts = SignedDecimalValue(value);
  if (attempts < 1) {
    ReportInvalidArgument("-try", argument);
    return;
  }
  context.SyncAttempts = attempts;
  DebugPrintf(3, "Retry count: %d.\n", attempts);
}

// Host GPIO numbers are kept in 8 bits; the echo shows the number as typed.
void ApplyGpioReset(IspContext& context, const char* argument, std::string_view value) {
  const int pin = SignedDecimalValue(value);
  if (pin < 1) {
    ReportInvalidArgument("-gpiorst", argument);
    return;
  }
  context.GpioResetPin = static_cast<std::uint8_t>(pin % 256);
  DebugPrintf(3, "GPIO RST: %d.\n", pin);
}

void ApplyGpioIsp(IspContext& context, const char* argument, std::string_view value) {
  const int pin = SignedDecimalValue(value);
  if (pin < 1) {
    ReportInvalidArgument("-gpioisp", argument);
    return;
  }
  context.GpioIspPin = static_cast<std::uint8_t>(pin % 256);
  DebugPrintf(3, "GPIO ISP: %d.\n", pin);
}

void ApplyControl(IspContext& context, const char*, std::string_view) {
  context.ControlLines = 1;
  DebugPrintf(3, "Use RTS/DTR to control target state.\n");
}

void ApplyControlSwap(IspContext& context, const char*, std::string_view) {
  context.ControlSwap = 1;
  DebugPrintf(3, "Use RTS to control reset, and DTR to control P0.14(ISP).\n");
}

void ApplyControlInvert(IspContext& context, const char*, std::string_view) {
  context.ControlInvert = 1;
  DebugPrintf(3, "Invert state of RTS & DTR (0=true/assert/set, 1=false/deassert/clear).\n");
}

void ApplyHalfDuplex(IspContext& context, const char*, std::string_view) {
  context.HalfDuplex = 1;
  DebugPrintf(3, "halfduplex serial communication.\n");
}

void ApplyWriteDelay(IspContext& context, const char*, std::string_view) {
  context.WriteDelay = 1;
  DebugPrintf(3, "Write delay enabled.\n");
}

void ApplyAnalogDevices(IspContext& context, const char*, std::string_view) {
  context.TargetFamily = kTargetFamilyAnalogDevices;
  DebugPrintf(2, "Target: Analog Devices.\n");
}

void ApplyNxp(IspContext& context, const char*, std::string_view) {
  context.TargetFamily = kTargetFamilyNxp;
  DebugPrintf(2, "Target: NXP.\n");
}

void ApplyVerify(IspContext& context, const char*, std::string_view) {
  context.VerifyFlash = 1;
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
  std::size_t i = 0;
  // The white space of the C locale, as strtol skips it.
  while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; i < value.size() && IsDecimalDigit(value[i]); ++i) {
    magnitude = AppendDigit(magnitude, value[i], limit);
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

std::span<const CommandLineOption> MainOptions() { return kMainOptions; }

const CommandLineOption* FindOption(std::span<const CommandLineOption> options,
                                    std::string_view argument) {
  for (const CommandLineOption& option : options) {
    if (Matches(option, argument)) return &option;
  }
  return nullptr;
}

void ApplyOption(const CommandLineOption& option, IspContext& context, const char* argument) {
  const std::string_view whole(argument);
  const std::string_view value =
      option.Match == OptionMatch::Prefix ? whole.substr(option.Text.size()) : std::string_view{};
  option.Apply(context, argument, value);
}

}  // namespace korvane
