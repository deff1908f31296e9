/*
 * Holds the table of options that main recognises and the parsers for their values. FindOption
 * walks the table in order and returns the first entry that Matches accepts, comparing with
 * ASCII-only case folding. ApplyOption then cuts the value off a Prefix argument and calls that
 * entry's Apply function, which writes RunOptions and echoes through the shared Output at a debug
 * level. A refused value is printed straight to standard error and makes Apply return false. Two
 * static_asserts check the table at compile time: every text starts with a dash, and only Prefix
 * entries carry a syntax string, which begins with their text.
 */
#include "front/option_table.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>

#include "base/debug_output.h"
#include "front/operation_option.h"

namespace korvane {

namespace {

// Only 'A' to 'Z' are shifted, so every other byte, non-ASCII ones included, compares as it is,
// and no locale is consulted.
constexpr char FoldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one decimal digit to a magnitude that stops growing at `limit`.
constexpr long long AppendDigit(long long magnitude, char digit, long long limit) {
  // The magnitude is never above limit before this step, so with the largest limit (INT_MAX + 1)
  // the product stays near 2.1e10, well inside long long; for example 214748365 followed by '0'
  // gives 2147483650, clamped to 2147483648.
  const long long next = magnitude * 10 + (digit - '0');
  return next > limit ? limit : next;
}

// A refused value goes straight to standard error, so it shows whatever the
// debug level is.
void ReportInvalidArgument(const char* option, const char* argument) {
  std::fprintf(stderr, "invalid argument for %s: \"%s\"\n", option, argument);
}

bool ApplyWipe(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Download.WipeDevice = true;
  out.Printf(3, "Wipe entire device before writing.\n");
  return true;
}

bool ApplyBinary(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Format = FileFormat::Binary;
  out.Printf(3, "Binary format file input.\n");
  return true;
}

bool ApplyHex(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Format = FileFormat::Hex;
  out.Printf(3, "Hex format file input.\n");
  return true;
}

bool ApplyLogFile(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Terminal.LogFile = true;
  out.Printf(3, "Log terminal output.\n");
  return true;
}

bool ApplyDetectOnly(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Download.DetectOnly = true;
  // Clearing ProgramChip keeps RunActions from loading an image, while RunOnPort still enters the
  // family's download because DetectOnly is set.
  options.ProgramChip = false;
  out.Printf(3, "Only detect LPC chip part id.\n");
  return true;
}

bool ApplyDebug(Output& out, RunOptions&, const char* argument, std::string_view value) {
  const std::optional<int> level = DebugLevelValue(value);
  if (!level) {
    ReportInvalidArgument("-debug", argument);
    return false;
  }
  // Stored before the echo: the echo shows only when the new level is 3 or more.
  out.SetLevel(*level);
  // With "-debug" alone the level becomes 4 and this line shows; with "-debug2" the level becomes
  // 2 and nothing is printed.
  out.Printf(3, "Turn on debug, level: %d.\n", out.Level());
  return true;
}

bool ApplyBootHold(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Lines.BootHold = true;
  out.Printf(3, "hold EnableBootLoader asserted throughout programming sequence.\n");
  return true;
}

bool ApplyDoNotStart(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Download.NoStart = true;
  out.Printf(3, "Do NOT start MCU after programming.\n");
  return true;
}

bool ApplyAllowIspLock(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Download.AllowIspLock = true;
  out.Printf(3, "Write images that lock ISP out for good (CRP3, NO_ISP).\n");
  return true;
}

bool ApplyTry(Output& out, RunOptions& options, const char* argument, std::string_view value) {
  const std::optional<int> attempts = WholeNumberValue(value);
  // Zero is refused, but a huge count is not: WholeNumberValue saturates, so "-try99999999999"
  // asks for INT_MAX attempts.
  if (!attempts || *attempts < 1) {
    ReportInvalidArgument("-try", argument);
    return false;
  }
  // SyncAttemptsGiven records that the count was typed, so a count equal to the default can still
  // be told apart from one left unset.
  options.Download.SyncAttempts = *attempts;
  options.Download.SyncAttemptsGiven = true;
  out.Printf(3, "Retry count: %d.\n", *attempts);
  return true;
}

// "-gpiorst<n>", "-gpioisp<n>": a GPIO number from 0 to the kernel's
// largest (an int); the bound of line offsets on a chip is checked once the
// whole command line is read, since "-gpiochip" may follow. A refused
// number says the bound.
std::optional<int> GpioNumber(const char* option, const char* argument, std::string_view value) {
  // GpioNumberValue saturates one above INT_MAX, so an oversized number still compares greater
  // than the int bound below instead of wrapping into range.
  const std::optional<long long> number = GpioNumberValue(value);
  if (!number) {
    ReportInvalidArgument(option, argument);
    return std::nullopt;
  }
  if (*number > kMaxSysfsGpio) {
    std::fprintf(stderr, "invalid argument for %s: \"%s\" (GPIO numbers go up to %d)\n", option,
                 argument, kMaxSysfsGpio);
    return std::nullopt;
  }
  // The number is at most kMaxSysfsGpio, an int printed with %d above, so the cast cannot
  // truncate.
  return static_cast<int>(*number);
}

bool ApplyGpioReset(Output& out, RunOptions& options, const char* argument, std::string_view value) {
  const std::optional<int> pin = GpioNumber("-gpiorst", argument, value);
  if (!pin) return false;
  options.Lines.GpioResetPin = *pin;
  out.Printf(3, "GPIO RST: %d.\n", *pin);
  return true;
}

bool ApplyGpioIsp(Output& out, RunOptions& options, const char* argument, std::string_view value) {
  const std::optional<int> pin = GpioNumber("-gpioisp", argument, value);
  if (!pin) return false;
  options.Lines.GpioIspPin = *pin;
  out.Printf(3, "GPIO ISP: %d.\n", *pin);
  return true;
}

// "-gpiochip<chip>": the chip's number, its device path or its label; it is
// looked up when the lines are first requested.
bool ApplyGpioChip(Output& out, RunOptions& options, const char* argument, std::string_view value) {
  if (value.empty()) {
    ReportInvalidArgument("-gpiochip", argument);
    return false;
  }
  // Points into argument instead of copying value, so GpioChip lives as long as the argument
  // string does. The value is a suffix of argument, found by the length difference: for
  // "-GPIOCHIP3" it is "3".
  options.Lines.GpioChip = argument + (std::string_view(argument).size() - value.size());
  out.Printf(3, "GPIO chip: %s.\n", options.Lines.GpioChip);
  return true;
}

bool ApplyControl(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Lines.ControlLines = true;
  out.Printf(3, "Use RTS/DTR to control target state.\n");
  return true;
}

bool ApplyControlSwap(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Lines.ControlSwap = true;
  out.Printf(3, "Use RTS to control reset, and DTR to control P0.14(ISP).\n");
  return true;
}

bool ApplyControlInvert(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Lines.ControlInvert = true;
  out.Printf(3, "Invert state of RTS & DTR (0=true/assert/set, 1=false/deassert/clear).\n");
  return true;
}

bool ApplyHalfDuplex(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Port.HalfDuplex = true;
  out.Printf(3, "halfduplex serial communication.\n");
  return true;
}

bool ApplyWriteDelay(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Port.WriteDelay = true;
  out.Printf(3, "Write delay enabled.\n");
  return true;
}

bool ApplyAnalogDevices(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Family = TargetFamily::AnalogDevices;
  // The target family is echoed at level 2, one below most other options, so it shows at a lower
  // debug level.
  out.Printf(2, "Target: Analog Devices.\n");
  return true;
}

bool ApplyNxp(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Family = TargetFamily::Nxp;
  out.Printf(2, "Target: NXP.\n");
  return true;
}

bool ApplyStream(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Download.Stream = true;
  out.Printf(3, "Stream data lines with echo off and XON/XOFF flow control.\n");
  return true;
}

bool ApplyVerify(Output& out, RunOptions& options, const char*, std::string_view) {
  options.Download.VerifyFlash = true;
  out.Printf(2, "Verify after copy RAM to Flash.\n");
  return true;
}

bool ApplyReadBack(Output& out, RunOptions& options, const char* argument, std::string_view value) {
  std::string problem;
  // The range is checked before the operation is selected, so a bad value reports its own problem.
  // The range is stored only once SelectOperation has accepted.
  const std::optional<ReadRange> range = ReadRangeValue(value, &problem);
  if (!range) {
    std::fprintf(stderr, "invalid argument for -readback: \"%s\" (%s)\n", argument,
                 problem.c_str());
    return false;
  }
  out.Printf(3, "Read the flash back into the files named.\n");
  if (!SelectOperation(out, options, FlashOperation::ReadBack)) {
    return false;
  }
  options.Download.Range = *range;
  return true;
}

bool ApplyVerifyOnly(Output& out, RunOptions& options, const char*, std::string_view) {
  out.Printf(3, "Only compare the flash with the files named.\n");
  // These operation options carry no value; each only selects its operation, and SelectOperation
  // refuses a second one.
  return SelectOperation(out, options, FlashOperation::VerifyOnly);
}

bool ApplyEraseOnly(Output& out, RunOptions& options, const char*, std::string_view) {
  out.Printf(3, "Only erase the whole flash.\n");
  return SelectOperation(out, options, FlashOperation::EraseOnly);
}

bool ApplyBlankCheck(Output& out, RunOptions& options, const char*, std::string_view) {
  out.Printf(3, "Only check which flash sectors are blank.\n");
  return SelectOperation(out, options, FlashOperation::BlankCheck);
}

bool ApplySerialNumber(Output& out, RunOptions& options, const char*, std::string_view) {
  out.Printf(3, "Only read the serial number.\n");
  return SelectOperation(out, options, FlashOperation::SerialNumber);
}

// "-record=FILE": the result record is appended to FILE.
bool ApplyRecord(Output& out, RunOptions& options, const char* argument, std::string_view value) {
  // An '=' and at least one character of name are required: "-record" and "-record=" are both
  // refused.
  if (value.size() < 2 || value.front() != '=') {
    ReportInvalidArgument("-record", argument);
    return false;
  }
  // The + 1 skips the '='. For "-record=out.jsonl" this points at "out.jsonl" inside the argument
  // itself.
  options.RecordFile = argument + (std::string_view(argument).size() - value.size()) + 1;
  // A record names its part by serial number, so asking for a record also makes the run read the
  // serial number.
  options.Download.ReadSerialNumber = true;
  out.Printf(3, "Append the result record to %s.\n", options.RecordFile);
  return true;
}

// Exact options never shadow one another, so "-control" does not take
// "-controlswap"; the prefix options are the only ones with a value.
constexpr std::array<CommandLineOption, 29> kMainOptions = {{
    {"-wipe", OptionMatch::Exact, ApplyWipe},
    {"-bin", OptionMatch::Exact, ApplyBinary},
    {"-hex", OptionMatch::Exact, ApplyHex},
    {"-logfile", OptionMatch::Exact, ApplyLogFile},
    {"-detectonly", OptionMatch::Exact, ApplyDetectOnly},
    {"-debug", OptionMatch::Prefix, ApplyDebug, "-debug<n>"},
    {"-boothold", OptionMatch::Exact, ApplyBootHold},
    {"-donotstart", OptionMatch::Exact, ApplyDoNotStart},
    {"-allowisplock", OptionMatch::Exact, ApplyAllowIspLock},
    {"-try", OptionMatch::Prefix, ApplyTry, "-try<n>"},
    {"-gpiorst", OptionMatch::Prefix, ApplyGpioReset, "-gpiorst<n>"},
    {"-gpioisp", OptionMatch::Prefix, ApplyGpioIsp, "-gpioisp<n>"},
    {"-gpiochip", OptionMatch::Prefix, ApplyGpioChip, "-gpiochip<c>"},
    {"-control", OptionMatch::Exact, ApplyControl},
    {"-controlswap", OptionMatch::Exact, ApplyControlSwap},
    {"-controlinv", OptionMatch::Exact, ApplyControlInvert},
    {"-halfduplex", OptionMatch::Exact, ApplyHalfDuplex},
    {"-writedelay", OptionMatch::Exact, ApplyWriteDelay},
    {"-stream", OptionMatch::Exact, ApplyStream},
    {"-ADARM", OptionMatch::Exact, ApplyAnalogDevices},
    {"-NXPARM", OptionMatch::Exact, ApplyNxp},
    {"-PHILIPSARM", OptionMatch::Exact, ApplyNxp},
    {"-Verify", OptionMatch::Exact, ApplyVerify},
    {"-readback", OptionMatch::Prefix, ApplyReadBack, "-readback[=ADDRESS,LENGTH]"},
    {"-verifyonly", OptionMatch::Exact, ApplyVerifyOnly},
    {"-eraseonly", OptionMatch::Exact, ApplyEraseOnly},
    {"-blankcheck", OptionMatch::Exact, ApplyBlankCheck},
    {"-serialnumber", OptionMatch::Exact, ApplySerialNumber},
    {"-record", OptionMatch::Prefix, ApplyRecord, "-record=FILE"},
}};

// Checked at compile time, so a table entry without a leading dash fails the build.
constexpr bool AllOptionsStartWithDash() {
  for (const CommandLineOption& option : kMainOptions) {
    if (option.Text.empty() || option.Text.front() != '-') return false;
  }
  return true;
}
static_assert(AllOptionsStartWithDash());

// An option with a value shows where the value goes; one without has no
// other syntax than its name.
constexpr bool EveryValueHasItsSyntax() {
  // Both directions are checked: a Prefix entry without a syntax string fails, and so does an
  // Exact entry with one.
  for (const CommandLineOption& option : kMainOptions) {
    const bool written_with_value = !option.Syntax.empty();
    if (written_with_value != (option.Match == OptionMatch::Prefix)) return false;
    // For example "-readback[=ADDRESS,LENGTH]" passes because it begins with "-readback".
    if (written_with_value && !option.Syntax.starts_with(option.Text)) return false;
  }
  return true;
}
static_assert(EveryValueHasItsSyntax());

// A Prefix entry also matches its bare text, with an empty value: "-debug" gives the default level
// 4, while "-try" is refused by WholeNumberValue.
bool Matches(const CommandLineOption& option, std::string_view argument) {
  if (option.Match == OptionMatch::Exact) {
    return EqualsIgnoringAsciiCase(argument, option.Text);
  }
  return argument.size() >= option.Text.size() &&
         EqualsIgnoringAsciiCase(argument.substr(0, option.Text.size()), option.Text);
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Strings of different lengths are rejected at once, so the loop below never reads past the end
  // of either string.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

std::optional<int> DebugLevelValue(std::string_view value) {
  // A bare "-debug" means level 4; any other text must be plain digits.
  if (value.empty()) return 4;
  return WholeNumberValue(value);
}

std::optional<int> WholeNumberValue(std::string_view value) {
  // An empty value is refused, and so is any sign or blank, since only digits pass the loop.
  if (value.empty()) return std::nullopt;
  long long number = 0;
  for (const char c : value) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    number = AppendDigit(number, c, INT_MAX);
  }
  // The magnitude saturates at INT_MAX, so the cast always fits.
  return static_cast<int>(number);
}

std::optional<long long> GpioNumberValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  long long number = 0;
  for (const char c : value) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    // The limit is one above INT_MAX, so a caller can tell an out-of-range number from INT_MAX
    // itself.
    number = AppendDigit(number, c, static_cast<long long>(INT_MAX) + 1);
  }
  return number;
}

bool IsDecimalText(std::string_view text) {
  // std::all_of is true on an empty range, so the explicit empty check is what refuses "".
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDecimalDigit);
}

// The span views a static array, so it stays valid for the whole program.
std::span<const CommandLineOption> MainOptions() { return kMainOptions; }

const CommandLineOption* FindOption(std::span<const CommandLineOption> options,
                                    std::string_view argument) {
  // The table is scanned in order, so an earlier entry shadows a later one that the same argument
  // would also match.
  for (const CommandLineOption& option : options) {
    if (Matches(option, argument)) return &option;
  }
  return nullptr;
}

// The argument must match option: a Prefix argument shorter than the option text would make substr
// throw std::out_of_range.
bool ApplyOption(Output& out, const CommandLineOption& option, RunOptions& options, const char* argument) {
  const std::string_view whole(argument);
  // Matching ignores case, so the value is taken by the length of the option text alone: "-TRY5"
  // gives "5". An Exact entry always receives an empty value.
  const std::string_view value =
      option.Match == OptionMatch::Prefix ? whole.substr(option.Text.size()) : std::string_view{};
  return option.Apply(out, options, argument, value);
}

}  // namespace korvane
