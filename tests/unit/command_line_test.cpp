/*
 * Tests ParseCommandLine, which reads korvane's argv into a RunOptions, prints option echoes and
 * mistakes, and returns a CommandLineOutcome. ParsedCommandLine owns the argument strings, builds
 * an argv of pointers into them with the program name first, and captures standard output and
 * standard error around the single parse call. Most tests are tables whose rows give the
 * arguments, the exact printed text, the debug level of the shared Output afterwards and an
 * optional check of the filled options; the fixture's Output outlives the rows, so each loop sets
 * its level before parsing. The rest cover the usage and banner texts, the terminal options, the
 * option table and the number parsers on their own.
 */
#include "front/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "front/option_table.h"
#include "front/terminal_parameters.h"
#include "front/usage_text.h"

namespace korvane {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The usage text as a user reads it, character for character.
constexpr const char* kExpectedUsage =
    "Syntax:  korvane [Options] file[ file[ ...]] comport baudrate Oscillator_in_kHz\n"
    "\n"
    "Example: korvane test.hex /dev/ttyUSB0 115200 12000\n"
    "\n"
    "Options: -bin         for uploading binary file\n"
    "         -hex         for uploading file in intel hex format\n"
    "         -term        for starting terminal after upload\n"
    "         -termonly    for starting terminal without an upload\n"
    "         -localecho   for local echo in terminal\n"
    "         -detectonly  only identify the part (LPC or ADUC70xx); nothing erased\n"
    "         -debug0      for no debug (a failed run still says why)\n"
    "         -debug3      also the plan and every answer (2: progress, default)\n"
    "         -debug5      for full debug\n"
    "         -donotstart  do not start MCU after download\n"
    "         -try<n>      try n times to synchronise\n"
    "                      (ADUC70xx: always 5 attempts)\n"
    "         -wipe        Erase entire device before upload\n"
    "                      (LPC18xx/43xx: both banks; the ADUC70xx loader\n"
    "                      always erases it all)\n"
    "         -control     for controlling RS232 lines for easier booting\n"
    "                      (Reset = DTR, EnableBootLoader = RTS)\n"
    "         -gpiorst<n>  for controlling RST pin (Reset) with GPIO\n"
    "         -gpioisp<n>  for controlling ISP pin (EnableBootLoader) with GPIO\n"
    "         -boothold    hold EnableBootLoader asserted throughout sequence\n"
    "         -controlswap swap RS232 control lines\n"
    "                      (Reset = RTS, EnableBootLoader = DTR)\n"
    "         -controlinv  Invert state of RTS & DTR \n"
    "                      (0=true/assert/set, 1=false/deassert/clear).\n"
    "         -verify      Verify the data in Flash after every writes to\n"
    "                      sector. To detect errors in writing to Flash ROM\n"
    "                      (ADUC70xx: verify packets after all writes)\n"
    "         -logfile     for enabling logging of terminal output to korvane.log\n"
    "         -halfduplex  use halfduplex serial communication (i.e. with K-Line)\n"
    "         -writedelay  Add delay after serial port writes (for compatibility)\n"
    "         -ADARM       for downloading to an Analog Devices\n"
    "                      ARM microcontroller ADUC70xx\n"
    "                      (exit 40: image too large, 41: no answer,\n"
    "                      42: verify failed, 43: unknown part,\n"
    "                      30: port gone)\n"
    "         -NXPARM      for downloading to a chip of NXP LPC family (default)\n";

// A parsed command line: the argument strings, the options filled from them
// and what the parser printed.
class ParsedCommandLine {
 public:
  // The arguments are moved into storage_ before argv_ points into them, and the parsed options
  // keep some of those same pointers (file name, port, baud text), so storage_ must not be resized
  // while the object lives.
  ParsedCommandLine(korvane::Output& output, std::vector<std::string> arguments)
      : storage_(std::move(arguments)) {
    // The parser sees argv as main would, with the program name at index 0, so argument(1) is the
    // first user argument.
    storage_.insert(storage_.begin(), "korvane");
    for (std::string& argument : storage_) argv_.push_back(argument.data());
    // Both streams are captured before the call and read back right after it, so what one parse
    // prints never mixes with the next row's.
    CaptureStdout();
    CaptureStderr();
    outcome_ = ParseCommandLine(output, argv_, options_);
    out_ = GetCapturedStdout();
    err_ = GetCapturedStderr();
  }

  const RunOptions& options() const { return options_; }
  CommandLineOutcome outcome() const { return outcome_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  const char* argument(std::size_t index) const { return argv_[index]; }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
  RunOptions options_;
  CommandLineOutcome outcome_ = CommandLineOutcome::Usage;
  std::string out_;
  std::string err_;
};

class CommandLineTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;

  // The options, then device, baud rate and oscillator.
  static std::vector<std::string> WithPositionals(std::vector<std::string> options) {
    // Appended last because the parser takes the final three arguments as port, baud rate and
    // crystal, whatever they look like.
    options.insert(options.end(), {"/dev/ttyS1", "115200", "12000"});
    return options;
  }

 private:
};

// A row shared by the two option tables: level_after is the Output level expected after parsing,
// and check, when set, inspects the filled options.
struct OptionRow {
  const char* name;
  std::vector<std::string> options;
  std::string out;
  std::string err;
  int level_after;
  std::function<void(const RunOptions&)> check;
};

TEST_F(CommandLineTest, OptionsActAndEchoInTheOrderMet) {
  // In the first row each option appears once, after -debug3 so that every echo shows. Where
  // options overlap the last one wins: -hex after -bin leaves Hex, and -NXPARM and -PHILIPSARM
  // after -ADARM leave Nxp. No file is named, so FileList stays empty, and -termonly clears
  // ProgramChip. The closing warning appears because -controlswap and -controlinv are given while
  // GPIO pins are set.
  const OptionRow kRows[] = {
      {"every echo at level 3, in table order",
       {"-debug3",      "-wipe",       "-bin",        "-hex",        "-logfile",   "-detectonly",
        "-boothold",    "-donotstart", "-try7",       "-gpiorst17",  "-gpioisp18", "-control",
        "-controlswap", "-controlinv", "-halfduplex", "-writedelay", "-ADARM",     "-NXPARM",
        "-PHILIPSARM",  "-Verify",     "-localecho",  "-term",       "-termonly"},
       "Turn on debug, level: 3.\n"
       "Wipe entire device before writing.\n"
       "Binary format file input.\n"
       "Hex format file input.\n"
       "Log terminal output.\n"
       "Only detect LPC chip part id.\n"
       "hold EnableBootLoader asserted throughout programming sequence.\n"
       "Do NOT start MCU after programming.\n"
       "Retry count: 7.\n"
       "GPIO RST: 17.\n"
       "GPIO ISP: 18.\n"
       "Use RTS/DTR to control target state.\n"
       "Use RTS to control reset, and DTR to control P0.14(ISP).\n"
       "Invert state of RTS & DTR (0=true/assert/set, 1=false/deassert/clear).\n"
       "halfduplex serial communication.\n"
       "Write delay enabled.\n"
       "Target: Analog Devices.\n"
       "Target: NXP.\n"
       "Target: NXP.\n"
       "Verify after copy RAM to Flash.\n"
       "Local echo in terminal mode.\n"
       "Invoke terminal after upload.\n"
       "Only provide terminal.\n"
       "Warning: -controlswap -controlinv: no effect, the target's lines are the GPIO pins of "
       "-gpiorst/-gpioisp (these options are for the RS232 lines of -control)\n",
       "",
       3,
       [](const RunOptions& c) {
         EXPECT_TRUE(c.Download.WipeDevice);
         EXPECT_EQ(c.Format, FileFormat::Hex);
         EXPECT_TRUE(c.Terminal.LogFile);
         EXPECT_TRUE(c.Download.DetectOnly);
         EXPECT_FALSE(c.ProgramChip);
         EXPECT_TRUE(c.Lines.BootHold);
         EXPECT_TRUE(c.Download.NoStart);
         EXPECT_EQ(c.Download.SyncAttempts, 7);
         EXPECT_EQ(c.Lines.GpioResetPin, 17);
         EXPECT_EQ(c.Lines.GpioIspPin, 18);
         EXPECT_TRUE(c.Lines.ControlLines);
         EXPECT_TRUE(c.Lines.ControlSwap);
         EXPECT_TRUE(c.Lines.ControlInvert);
         EXPECT_TRUE(c.Port.HalfDuplex);
         EXPECT_TRUE(c.Port.WriteDelay);
         EXPECT_EQ(c.Family, TargetFamily::Nxp);
         EXPECT_TRUE(c.Download.VerifyFlash);
         EXPECT_TRUE(c.Terminal.LocalEcho);
         EXPECT_TRUE(c.Terminal.TerminalAfterUpload);
         EXPECT_TRUE(c.Terminal.TerminalOnly);
         EXPECT_TRUE(c.FileList.empty());
       }},
      {"defaults",
       {"fw.hex"},
       "",
       "",
       2,
       [](const RunOptions& c) {
         EXPECT_EQ(c.Family, TargetFamily::Nxp);
         EXPECT_EQ(c.Format, FileFormat::ByContent);
         EXPECT_TRUE(c.ProgramChip);
         EXPECT_EQ(c.Download.SyncAttempts, 100);
         EXPECT_FALSE(c.Download.NoStart);
         EXPECT_FALSE(c.Lines.GpioResetPin.has_value());
         EXPECT_FALSE(c.Lines.GpioIspPin.has_value());
         // Adding the flags as integers checks in one expectation that every one of them is off by
         // default.
         EXPECT_EQ(c.Lines.ControlLines + c.Lines.ControlSwap + c.Lines.ControlInvert + c.Lines.BootHold + c.Port.HalfDuplex +
                       c.Port.WriteDelay + c.Download.WipeDevice + c.Download.VerifyFlash + c.Download.DetectOnly + c.Terminal.LogFile +
                       c.Terminal.TerminalOnly + c.Terminal.TerminalAfterUpload + c.Terminal.LocalEcho,
                   0);
       }},
      {"letter case is ignored",
       {"-WIPE", "-Debug3", "-verify", "-adarm", "-TERMONLY"},
       "Turn on debug, level: 3.\nVerify after copy RAM to Flash.\nTarget: Analog Devices.\n"
       "Only provide terminal.\n",
       "",
       3,
       [](const RunOptions& c) {
         // Options match in any letter case, and -TERMONLY clears ProgramChip just as the
         // lower-case form does.
         EXPECT_TRUE(c.Download.WipeDevice);
         EXPECT_TRUE(c.Download.VerifyFlash);
         EXPECT_EQ(c.Family, TargetFamily::AnalogDevices);
         EXPECT_TRUE(c.Terminal.TerminalOnly);
         EXPECT_FALSE(c.ProgramChip);
       }},
      {"echo shows only when the level in force allows it",
       {"-wipe", "-debug3", "-donotstart"},
       "Turn on debug, level: 3.\nDo NOT start MCU after programming.\n",
       "",
       3,
       [](const RunOptions& c) { EXPECT_TRUE(c.Download.WipeDevice); }},
      {"level 2 echoes show by default",
       {"-ADARM", "-Verify", "-wipe"},
       "Target: Analog Devices.\nVerify after copy RAM to Flash.\n",
       "",
       2,
       nullptr},
      {"-debug without digits is level 4",
       {"-debug"},
       "Turn on debug, level: 4.\n",
       "",
       4,
       nullptr},
      {"-debug saturates instead of overflowing",
       {"-debug99999999999999999999"},
       "Turn on debug, level: " + std::to_string(INT_MAX) + ".\n",
       "",
       INT_MAX,
       nullptr},
      {"-controlswap and -controlinv are not -control",
       {"-controlswap", "-controlinv"},
       "Warning: -controlswap -controlinv: no effect without -control (RS232 DTR/RTS) or "
       "-gpiorst<n> -gpioisp<n>: korvane drives no reset or boot-loader line\n",
       "",
       2,
       [](const RunOptions& c) {
         // Without -control the swap and invert flags are still stored; the warning says they
         // drive nothing.
         EXPECT_FALSE(c.Lines.ControlLines);
         EXPECT_TRUE(c.Lines.ControlSwap);
         EXPECT_TRUE(c.Lines.ControlInvert);
       }},
      {"GPIO numbers above 255 are kept whole",
       {"-debug3", "-gpiorst529", "-gpioisp300"},
       "Turn on debug, level: 3.\nGPIO RST: 529.\nGPIO ISP: 300.\n",
       "",
       3,
       [](const RunOptions& c) {
         // Without -gpiochip the numbers are not limited to 16 bits, and GpioChip stays null.
         EXPECT_EQ(c.Lines.GpioResetPin, 529);
         EXPECT_EQ(c.Lines.GpioIspPin, 300);
         EXPECT_EQ(c.Lines.GpioChip, nullptr);
       }},
      {"GPIO 0 and the largest GPIO number are lines like any other",
       {"-gpiorst0", "-gpioisp2147483647"},
       "",
       "",
       2,
       [](const RunOptions& c) {
         EXPECT_EQ(c.Lines.GpioResetPin, 0);
         EXPECT_EQ(c.Lines.GpioIspPin, INT_MAX);
       }},
      {"a GPIO chip by number, path or label keeps its text; offsets from 0",
       {"-debug3", "-gpiochipgpio-sim.0-node0", "-gpiorst0", "-gpioisp65535"},
       "Turn on debug, level: 3.\nGPIO chip: gpio-sim.0-node0.\nGPIO RST: 0.\nGPIO ISP: 65535.\n",
       "",
       3,
       [](const RunOptions& c) {
         // The chip text is kept as given; with a chip named, offsets 0 to 65535 are accepted.
         EXPECT_STREQ(c.Lines.GpioChip, "gpio-sim.0-node0");
         EXPECT_EQ(c.Lines.GpioResetPin, 0);
         EXPECT_EQ(c.Lines.GpioIspPin, 65535);
       }},
      {"huge values saturate",
       {"-try99999999999999"},
       "",
       "",
       2,
       [](const RunOptions& c) { EXPECT_EQ(c.Download.SyncAttempts, INT_MAX); }},
  };
  for (const OptionRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // With no -debug option the parse leaves the level at 2 (see
    // DebugLevelStartsAt2WhateverItWas); setting it here keeps each row independent of the one
    // before.
    out.SetLevel(2);
    ParsedCommandLine parsed(out, WithPositionals(row.options));
    EXPECT_EQ(parsed.outcome(), CommandLineOutcome::Run);
    EXPECT_EQ(parsed.out(), row.out);
    EXPECT_EQ(parsed.err(), row.err);
    // The saturating -debug row expects INT_MAX here, so the level is clamped rather than wrapped.
    EXPECT_EQ(out.Level(), row.level_after);
    if (row.check) row.check(parsed.options());
  }
}

// Every mistake is reported (an unknown option at level 1 with the nearest
// known one, a refused value on standard error whatever the level), every
// other argument still takes effect and echoes, and the run is refused.
TEST_F(CommandLineTest, MistakesAreAllReportedAndRefuseTheRun) {
  const OptionRow kRows[] = {
      {"-debug0 silences the report, not the refusal",
       {"-debug0", "-NXPARM", "-nonsense"},
       "",
       "",
       0,
       nullptr},
      {"-terminal is unknown, -termonly is nearest",
       {"-terminal"},
       "Unknown command line option: \"-terminal\"; the nearest known option is -termonly\n",
       "",
       2,
       [](const RunOptions& c) {
         // An unknown option sets nothing: -terminal does not fall back on -term.
         EXPECT_FALSE(c.Terminal.TerminalAfterUpload);
         EXPECT_TRUE(c.FileList.empty());
       }},
      {"typing slips find their option, letter case aside",
       {"-verfy", "-detectonyl", "-WIPEE", "-tyr3"},
       "Unknown command line option: \"-verfy\"; the nearest known option is -Verify\n"
       "Unknown command line option: \"-detectonyl\"; the nearest known option is -detectonly\n"
       "Unknown command line option: \"-WIPEE\"; the nearest known option is -wipe\n"
       "Unknown command line option: \"-tyr3\"; the nearest known option is -try<n>\n",
       "",
       2,
       [](const RunOptions& c) { EXPECT_FALSE(c.Download.VerifyFlash); }},
      {"a lone dash is an unknown option",
       {"-"},
       "Unknown command line option: \"-\" (korvane --help lists the options)\n",
       "",
       2,
       [](const RunOptions& c) { EXPECT_TRUE(c.FileList.empty()); }},
      {"values are digits only",
       {"-trying", "-try 12abc", "-try+8", "-debugx2", "-debug-5x3", "-gpiorst 5"},
       "",
       "invalid argument for -try: \"-trying\"\n"
       "invalid argument for -try: \"-try 12abc\"\n"
       "invalid argument for -try: \"-try+8\"\n"
       "invalid argument for -debug: \"-debugx2\"\n"
       "invalid argument for -debug: \"-debug-5x3\"\n"
       "invalid argument for -gpiorst: \"-gpiorst 5\"\n",
       2,
       [](const RunOptions& c) { EXPECT_EQ(c.Download.SyncAttempts, 100); }},
      {"values below their least are refused on stderr, even at level 0",
       {"-debug0", "-try0", "-try-3", "-gpioisp-1", "-GPIORST", "-gpiochip"},
       "",
       "invalid argument for -try: \"-try0\"\n"
       "invalid argument for -try: \"-try-3\"\n"
       "invalid argument for -gpioisp: \"-gpioisp-1\"\n"
       "invalid argument for -gpiorst: \"-GPIORST\"\n"
       "invalid argument for -gpiochip: \"-gpiochip\"\n",
       0,
       [](const RunOptions& c) {
         // -debug0 comes first, yet each refused value still reaches standard error; -GPIORST
         // without digits and -gpiochip without text are refused like -try0, and the options keep
         // their defaults.
         EXPECT_EQ(c.Download.SyncAttempts, 100);
         EXPECT_FALSE(c.Lines.GpioResetPin.has_value());
         EXPECT_FALSE(c.Lines.GpioIspPin.has_value());
         EXPECT_EQ(c.Lines.GpioChip, nullptr);
       }},
      {"a GPIO chip without its two lines",
       {"-gpiochip/dev/gpiochip1"},
       "",
       "-gpiochip/dev/gpiochip1: give the reset and boot-loader-enable lines on the chip with "
       "-gpiorst<n> -gpioisp<n>\n",
       2,
       nullptr},
      {"GPIO numbers beyond the kernel's int, and chip offsets beyond 16 bits, are refused",
       {"-gpiorst2147483648", "-gpioisp99999999999999999999", "-gpiochip0", "-gpiorst65536",
        "-gpioisp7"},
       "",
       "invalid argument for -gpiorst: \"-gpiorst2147483648\" (GPIO numbers go up to 2147483647)\n"
       "invalid argument for -gpioisp: \"-gpioisp99999999999999999999\" (GPIO numbers go up "
       "to 2147483647)\n"
       "invalid argument for -gpiorst: \"-gpiorst65536\" (line offsets on a GPIO chip go up to "
       "65535)\n",
       2,
       [](const RunOptions& c) { EXPECT_EQ(c.Lines.GpioIspPin, 7); }},
      {"a refused value keeps the earlier one",
       {"-try5", "-try0"},
       "",
       "invalid argument for -try: \"-try0\"\n",
       2,
       [](const RunOptions& c) { EXPECT_EQ(c.Download.SyncAttempts, 5); }},
  };
  for (const OptionRow& row : kRows) {
    SCOPED_TRACE(row.name);
    out.SetLevel(2);
    ParsedCommandLine parsed(out, WithPositionals(row.options));
    // Each row must end Refused, even where only one argument is wrong.
    EXPECT_EQ(parsed.outcome(), CommandLineOutcome::Refused);
    EXPECT_EQ(parsed.out(), row.out);
    EXPECT_EQ(parsed.err(), row.err);
    EXPECT_EQ(out.Level(), row.level_after);
    if (row.check) row.check(parsed.options());
  }
}

// Baud rate: digits only. Crystal: one to five digits, "kHz" allowed behind
// them in any letter case; the digits are what the boot ROM is sent.
TEST_F(CommandLineTest, BaudRateAndCrystalMustBeWholeNumbers) {
  // Both refusal texts go to standard output after the quoted argument, the baud rate first when
  // both are wrong, as the last row shows.
  const std::string kBaudForms =
      "give digits only, a rate from 300 to 4000000\n";
  const std::string kCrystalForms =
      "give the crystal frequency in kHz as 1 to 5 digits, optionally followed by kHz (12000 or "
      "12000kHz)\n";
  struct Row {
    const char* baud;
    const char* crystal;
    const char* sent;  // the crystal digits kept; nullptr: refused
    std::string out;
  };
  // A refused baud rate does not stop the crystal from being stored, so those rows still keep
  // 12000. "0" is accepted as one digit, while nine digits, a decimal point, a sign, a leading
  // space, an empty text or a bare kHz are refused.
  const Row kRows[] = {
      {"115200", "12000", "12000", ""},
      {"115200", "12000kHz", "12000", ""},
      {"115200", "14746KHZ", "14746", ""},
      {"9600", "0", "0", ""},
      {"9600", "1", "1", ""},
      {"115200", "12MHz", nullptr, "Oscillator frequency \"12MHz\" refused: " + kCrystalForms},
      {"115200", "12.000", nullptr, "Oscillator frequency \"12.000\" refused: " + kCrystalForms},
      {"115200", "123456789", nullptr,
       "Oscillator frequency \"123456789\" refused: " + kCrystalForms},
      {"115200", "abc", nullptr, "Oscillator frequency \"abc\" refused: " + kCrystalForms},
      {"115200", "-1", nullptr, "Oscillator frequency \"-1\" refused: " + kCrystalForms},
      {"115200", "", nullptr, "Oscillator frequency \"\" refused: " + kCrystalForms},
      {"115200", "kHz", nullptr, "Oscillator frequency \"kHz\" refused: " + kCrystalForms},
      {"115200", " 12000", nullptr, "Oscillator frequency \" 12000\" refused: " + kCrystalForms},
      {"115200abc", "12000", "12000", "Baud rate \"115200abc\" refused: " + kBaudForms},
      {"", "12000", "12000", "Baud rate \"\" refused: " + kBaudForms},
      {"+9600", "x", nullptr,
       "Baud rate \"+9600\" refused: " + kBaudForms + "Oscillator frequency \"x\" refused: " +
           kCrystalForms},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.baud) + " " + row.crystal);
    ParsedCommandLine parsed(out, {"fw.hex", "/dev/ttyS1", row.baud, row.crystal});
    EXPECT_EQ(parsed.out(), row.out);
    // A row counts as accepted only when the crystal was kept and nothing was printed, so a
    // refused baud rate alone makes the outcome Refused.
    const bool accepted = row.sent != nullptr && row.out.empty();
    EXPECT_EQ(parsed.outcome(), accepted ? CommandLineOutcome::Run : CommandLineOutcome::Refused);
    if (row.sent != nullptr) {
      // Oscillator holds the digits without the suffix: 14746KHZ is stored as 14746.
      EXPECT_STREQ(parsed.options().Download.Oscillator.data(), row.sent);
    }
  }
}

TEST_F(CommandLineTest, DebugLevelStartsAt2WhateverItWas) {
  // Starting from level 0 with no -debug option, the level-2 echo of -NXPARM still prints, so the
  // parse puts the level back to 2 before reading the options.
  out.SetLevel(0);
  ParsedCommandLine parsed(out, WithPositionals({"-NXPARM"}));
  EXPECT_EQ(parsed.out(), "Target: NXP.\n");
  EXPECT_EQ(out.Level(), 2);
}

TEST_F(CommandLineTest, GpioPinsMustComeInPairs) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    CommandLineOutcome outcome;
    std::string out;
  };
  // The rule goes to standard output, is shown even at level 1, and comes after every echo.
  const std::string kRule = "You must set both RST and ISP pins with -gpiorst<n> and -gpioisp<n>\n";
  // Either pin alone gives GpioPinsIncomplete; 256 and 0 are ordinary line numbers, so -gpiorst256
  // -gpioisp0 runs.
  const Row kRows[] = {
      {"both", {"-gpiorst5", "-gpioisp6"}, CommandLineOutcome::Run, ""},
      {"neither", {"x.hex"}, CommandLineOutcome::Run, ""},
      {"reset only", {"-gpiorst5"}, CommandLineOutcome::GpioPinsIncomplete, kRule},
      {"isp only", {"-GPIOISP7", "x.hex"}, CommandLineOutcome::GpioPinsIncomplete, kRule},
      {"256 is a line of its own, and so is 0",
       {"-gpiorst256", "-gpioisp0"},
       CommandLineOutcome::Run,
       ""},
      {"rule comes after every echo",
       {"-debug3", "-gpiorst5", "-wipe"},
       CommandLineOutcome::GpioPinsIncomplete,
       "Turn on debug, level: 3.\nGPIO RST: 5.\nWipe entire device before writing.\n" + kRule},
      {"rule shows at level 1",
       {"-debug1", "-gpioisp5"},
       CommandLineOutcome::GpioPinsIncomplete,
       kRule},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ParsedCommandLine parsed(out, WithPositionals(row.options));
    EXPECT_EQ(parsed.outcome(), row.outcome);
    EXPECT_EQ(parsed.out(), row.out);
  }
}

// The files as named, each with 1 for Intel HEX, 0 for raw binary and 2
// for a file read by its content.
std::vector<std::pair<std::string, int>> FilesInOrder(const RunOptions& options) {
  // Turns each InputFile into its name and a small integer so that whole lists compare in one
  // expectation; any format other than Hex or ByContent maps to 0.
  std::vector<std::pair<std::string, int>> files;
  for (const InputFile& file : options.FileList) {
    files.emplace_back(file.FileName, file.Format == FileFormat::Hex         ? 1
                                      : file.Format == FileFormat::ByContent ? 2
                                                                             : 0);
  }
  return files;
}

TEST_F(CommandLineTest, FileNamesAreListedInOrderWithTheFormatInForce) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, int>> in_order;
  };
  // A file takes the format option in force when it is met: -bin before image.hex makes it binary
  // whatever its name, a format option after the last file changes nothing, and a file with no
  // format option is read by content. Unknown options such as -x are not listed as files.
  const Row kRows[] = {
      {"one file", {"fw.hex"}, {{"fw.hex", 2}}},
      {"format switches",
       {"-bin", "a.bin", "-hex", "b.hex", "c.hex"},
       {{"a.bin", 0}, {"b.hex", 1}, {"c.hex", 1}}},
      {"a trailing format option changes no file", {"a.hex", "-bin"}, {{"a.hex", 2}}},
      {"the extension does not decide",
       {"-bin", "image.hex", "-HEX", "raw.bin"},
       {{"image.hex", 0}, {"raw.bin", 1}}},
      {"unknown options are not files", {"-x", "a", "-y"}, {{"a", 2}}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ParsedCommandLine parsed(out, WithPositionals(row.options));
    EXPECT_EQ(FilesInOrder(parsed.options()), row.in_order);
  }
}

TEST_F(CommandLineTest, FileNamesAndPortTextsPointIntoTheArguments) {
  ParsedCommandLine parsed(out, {"fw.hex", "/dev/ttyUSB0", "57600", "14746"});
  // EXPECT_EQ on char pointers checks identity, not text: FileName, SerialPortName and
  // BaudRateText point into argv itself, while the crystal is copied into Oscillator and so is
  // compared with EXPECT_STREQ.
  EXPECT_EQ(parsed.options().FileList.at(0).FileName, parsed.argument(1));
  EXPECT_EQ(parsed.options().Port.SerialPortName, parsed.argument(2));
  EXPECT_EQ(parsed.options().Port.BaudRateText, parsed.argument(3));
  EXPECT_STREQ(parsed.options().Download.Oscillator.data(), "14746");
}

TEST_F(CommandLineTest, FourArgumentsMakeACompleteCommandLine) {
  // -termonly needs no file, so the port, baud rate and crystal alone complete the line.
  ParsedCommandLine terminal_only(out, {"-termonly", "/dev/ttyS1", "115200", "12000"});
  EXPECT_EQ(terminal_only.outcome(), CommandLineOutcome::Run);
  EXPECT_TRUE(terminal_only.options().Terminal.TerminalOnly);
  EXPECT_TRUE(terminal_only.options().FileList.empty());
  EXPECT_STREQ(terminal_only.options().Port.SerialPortName, "/dev/ttyS1");
  EXPECT_STREQ(terminal_only.options().Port.BaudRateText, "115200");

  // Positionals are never taken for options, whatever they look like (and
  // such a baud rate and crystal are refused as numbers).
  ParsedCommandLine odd(out, {"-wipe", "-bin", "-debug5", "-try0"});
  // With exactly four arguments the last three are positional, so only -wipe is read as an option:
  // -bin becomes the port, -debug5 the baud rate and -try0 the crystal. Format and level stay at
  // their defaults and nothing reaches standard error because -try0 is never parsed as an option;
  // the outcome is Refused because -debug5 and -try0 are not numbers.
  EXPECT_EQ(odd.outcome(), CommandLineOutcome::Refused);
  EXPECT_TRUE(odd.options().Download.WipeDevice);
  EXPECT_EQ(odd.options().Format, FileFormat::ByContent);
  EXPECT_STREQ(odd.options().Port.SerialPortName, "-bin");
  EXPECT_STREQ(odd.options().Port.BaudRateText, "-debug5");
  EXPECT_EQ(odd.err(), "");
  EXPECT_EQ(out.Level(), 2);
}

TEST_F(CommandLineTest, TooFewArgumentsPrintBannerAndUsageAndNameWhatIsMissing) {
  struct Row {
    std::vector<std::string> arguments;
    const char* missing;
  };
  // The message names only what is absent: with -detectonly, a port and a baud rate, only the
  // crystal is missing, while -termonly with a port text alone still lacks the baud rate and
  // crystal.
  const Row kRows[] = {
      {{}, "Missing arguments: file, comport, baudrate and Oscillator_in_kHz\n"},
      {{"fw.hex"}, "Missing arguments: comport, baudrate and Oscillator_in_kHz\n"},
      {{"fw.hex", "/dev/ttyS1"}, "Missing arguments: baudrate and Oscillator_in_kHz\n"},
      {{"a.hex", "b.hex", "/dev/ttyS1"}, "Missing arguments: baudrate and Oscillator_in_kHz\n"},
      {{"-debug0", "/dev/ttyS1", "115200"}, "Missing arguments: file and Oscillator_in_kHz\n"},
      {{"-detectonly", "/dev/ttyS1", "115200"}, "Missing argument: Oscillator_in_kHz\n"},
      {{"-termonly", "rfc2217://host:4001"}, "Missing arguments: baudrate and Oscillator_in_kHz\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.missing);
    // Level 0 is set before each parse, and the -debug0 row asks for it again, yet the banner,
    // which needs level 2, is expected and the level is 2 afterwards.
    out.SetLevel(0);
    ParsedCommandLine parsed(out, row.arguments);
    EXPECT_EQ(parsed.outcome(), CommandLineOutcome::Usage);
    // Banner, usage text, a blank line and then the sentence naming what is missing, all on
    // standard output.
    EXPECT_EQ(parsed.out(), BannerText() + kExpectedUsage + "\n" + row.missing);
    EXPECT_EQ(parsed.err(), "");
    EXPECT_EQ(out.Level(), 2);
  }
}

// Must match character for character, including the trailing space in the -controlinv line.
TEST_F(CommandLineTest, UsageTextIsExact) { EXPECT_EQ(kUsageText, kExpectedUsage); }

TEST_F(CommandLineTest, BannerNamesProgramVersionAndBuildDate) {
  const std::string banner = BannerText();
  // The date and time are matched by pattern because they come from the build: a month name, a day
  // without a leading zero and a 24-hour time, followed by two more non-empty lines and a blank
  // line.
  const std::regex form(
      "\nPortable command line ISP\n"
      "for NXP LPC family and Analog Devices ADUC 70xx\n"
      "Version 1\\.97 compiled for Linux: "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4}, "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n"
      "[^\n]+\n[^\n]+\n\n");
  EXPECT_TRUE(std::regex_match(banner, form)) << banner;
  EXPECT_NE(banner.find("korvane"), std::string::npos);
}

TEST_F(CommandLineTest, BannerShowsOnlyAtLevel2AndUsageAtLevel1) {
  // At level 1 only the usage text is printed; the banner needs level 2.
  out.SetLevel(1);
  CaptureStdout();
  PrintBannerAndUsage(out);
  EXPECT_EQ(GetCapturedStdout(), kExpectedUsage);
}

TEST(FormatBuildDate, DropsTheDayPaddingOfTheCompilerDate) {
  // The standard __DATE__ form pads a one-digit day with a space, as in "Feb  2 2019";
  // FormatBuildDate drops that space and joins date and time with a comma.
  EXPECT_EQ(FormatBuildDate("Feb 12 2019", "13:53:29"), "Feb 12 2019, 13:53:29");
  EXPECT_EQ(FormatBuildDate("Feb  2 2019", "03:04:05"), "Feb 2 2019, 03:04:05");
  EXPECT_EQ(FormatBuildDate("Dec 31 2099", "23:59:59"), "Dec 31 2099, 23:59:59");
}

TEST_F(CommandLineTest, TerminalParametersCompareWholeArgumentsInOrder) {
  struct Row {
    const char* argument;
    bool recognised;
    std::uint8_t local_echo, after_upload, only, program_chip;
    const char* out;
  };
  // Only whole arguments match, in any letter case: -terminal, -ter and -termonly2 are not
  // recognised and leave every flag at its default, and term without a dash is no option.
  // -termonly also clears ProgramChip, which starts at 1.
  const Row kRows[] = {
      {"-localecho", true, 1, 0, 0, 1, "Local echo in terminal mode.\n"},
      {"-TERM", true, 0, 1, 0, 1, "Invoke terminal after upload.\n"},
      {"-termOnly", true, 0, 0, 1, 0, "Only provide terminal.\n"},
      {"-terminal", false, 0, 0, 0, 1, ""},
      {"-ter", false, 0, 0, 0, 1, ""},
      {"-termonly2", false, 0, 0, 0, 1, ""},
      {"term", false, 0, 0, 0, 1, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.argument);
    // Level 3 so that the echoes of recognised options are printed.
    out.SetLevel(3);
    RunOptions options;
    CaptureStdout();
    EXPECT_EQ(CheckTerminalParameters(out, options, row.argument), row.recognised);
    EXPECT_EQ(GetCapturedStdout(), row.out);
    EXPECT_EQ(options.Terminal.LocalEcho, row.local_echo);
    EXPECT_EQ(options.Terminal.TerminalAfterUpload, row.after_upload);
    EXPECT_EQ(options.Terminal.TerminalOnly, row.only);
    EXPECT_EQ(options.ProgramChip, row.program_chip);
  }
}

TEST(OptionTable, PrefixOptionsMatchOnlyTheirLeadingCharacters) {
  struct Row {
    const char* argument;
    const char* option;  // nullptr: no option of main's table
  };
  // -debug, -try, -gpiorst and -gpioisp match by their leading text with a value after it; other
  // entries need the whole text, so -controls and -wipe with a trailing space find nothing. -term
  // is not in this table; the terminal options are recognised by CheckTerminalParameters, tested
  // above.
  const Row kRows[] = {
      {"-debug", "-debug"},     {"-DEBUG5", "-debug"},
      {"-deb", nullptr},        {"-try", "-try"},
      {"-trying", "-try"},      {"-tr", nullptr},
      {"-gpiorst", "-gpiorst"}, {"-gpioisp9", "-gpioisp"},
      {"-gpio9", nullptr},      {"-control", "-control"},
      {"-controls", nullptr},   {"-controlswap", "-controlswap"},
      {"-wipe ", nullptr},      {"-Philipsarm", "-PHILIPSARM"},
      {"-term", nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.argument);
    // The lookup ignores letter case: -Philipsarm finds -PHILIPSARM.
    const CommandLineOption* option = FindOption(MainOptions(), row.argument);
    if (row.option == nullptr) {
      EXPECT_EQ(option, nullptr);
    } else {
      ASSERT_NE(option, nullptr);
      EXPECT_EQ(option->Text, row.option);
    }
  }
}

TEST(OptionTable, TableOrderIsTheComparisonOrder) {
  std::vector<std::string_view> texts;
  for (const CommandLineOption& option : MainOptions()) texts.push_back(option.Text);
  // The table holds entries that the usage text does not list, such as -allowisplock and -stream,
  // and none of the terminal options.
  const std::vector<std::string_view> expected = {
      "-wipe",       "-bin",      "-hex",         "-logfile",    "-detectonly",
      "-debug",      "-boothold", "-donotstart",  "-allowisplock", "-try",     "-gpiorst",
      "-gpioisp",    "-gpiochip", "-control",  "-controlswap", "-controlinv", "-halfduplex",
      "-writedelay", "-stream",   "-ADARM",       "-NXPARM",     "-PHILIPSARM",
      "-Verify",     "-readback", "-verifyonly",  "-eraseonly",  "-blankcheck",
      "-serialnumber", "-record"};
  EXPECT_EQ(texts, expected);
}

TEST(OptionValues, DigitsOnlyAndSaturating) {
  // Digits only: leading zeros are allowed (007 is 7) and values past INT_MAX saturate to INT_MAX,
  // while empty text, a space, a sign or trailing letters give no value.
  const std::pair<const char*, std::optional<int>> kRows[] = {
      {"0", 0},          {"42", 42},           {"007", 7},
      {"99999999999", INT_MAX}, {"", std::nullopt}, {" 42", std::nullopt},
      {"+4", std::nullopt}, {"-42", std::nullopt}, {"12abc", std::nullopt},
      {"ing", std::nullopt},
  };
  for (const auto& [text, value] : kRows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WholeNumberValue(text), value);
  }
  // Empty text gives level 4, which is how a bare -debug gets level 4; any text that is not all
  // digits is refused.
  EXPECT_EQ(DebugLevelValue(""), 4);
  EXPECT_EQ(DebugLevelValue("3"), 3);
  EXPECT_EQ(DebugLevelValue("abc"), std::nullopt);
  EXPECT_EQ(DebugLevelValue("x12y7"), std::nullopt);
}

}  // namespace
}  // namespace korvane
