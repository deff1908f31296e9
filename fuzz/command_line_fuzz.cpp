// ParseCommandLine over arbitrary argument vectors: the input, split at NUL
// bytes, gives the arguments behind the program name.
//
// Properties: no argument is read beyond its end (ASan), fewer than five
// arguments give the usage, the last three are the port, the baud rate and
// the oscillator (at most five leading digits), the one-pin GPIO rule, and
// the file list: every argument before the last three that is not an
// option, newest first, in the format (-bin / -hex) in force where it stood.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "base/debug_output.h"
#include "base/run_options.h"
#include "front/option_table.h"
#include "fuzz/fuzz_check.h"

namespace korvane::fuzz {
namespace {

// Enough for every option once and some files; more only slows the search.
constexpr std::size_t kMaxArguments = 48;

void CheckFiles(std::span<char* const> arguments, const RunOptions& options) {
  std::vector<InputFile> expected;
  // Files before any -bin or -hex are read by their content.
  FileFormat format = FileFormat::ByContent;
  for (std::size_t i = 1; i + 3 < arguments.size(); ++i) {
    const char* argument = arguments[i];
    if (EqualsIgnoringAsciiCase(argument, "-bin")) format = FileFormat::Binary;
    if (EqualsIgnoringAsciiCase(argument, "-hex")) format = FileFormat::Hex;
    if (argument[0] != '-') expected.push_back({argument, format});
  }
  Require(options.FileList.size() == expected.size(),
          "every file argument and nothing else is in the list");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Require(options.FileList[i].FileName == expected[i].FileName,
            "the list holds the files in command-line order");
    Require(options.FileList[i].Format == expected[i].Format,
            "a file takes the format in force where it stands");
  }
}

void CheckParse(std::span<char* const> arguments) {
  RunOptions options;
  Output out;
  const CommandLineOutcome outcome = ParseCommandLine(out, arguments, options);
  bool help = false;
  bool version = false;
  for (std::size_t i = 1; i < arguments.size() && !help && !version; ++i) {
    help = EqualsIgnoringAsciiCase(arguments[i], "--help") ||
           EqualsIgnoringAsciiCase(arguments[i], "-h");
    version = EqualsIgnoringAsciiCase(arguments[i], "--version");
  }
  if (help || version) {
    Require(outcome == (help ? CommandLineOutcome::Help : CommandLineOutcome::Version),
            "the first --help, -h or --version answers the question");
    Require(options.FileList.empty(), "a question reads no file");
    return;
  }
  if (arguments.size() < 5) {
    Require(outcome == CommandLineOutcome::Usage, "too few arguments give the usage");
    Require(options.FileList.empty(), "the usage reads no file");
    return;
  }
  Require(outcome != CommandLineOutcome::Usage, "five arguments or more are read");
  const std::size_t count = arguments.size();
  Require(options.Port.SerialPortName == arguments[count - 3],
          "the port is the third last argument");
  Require(options.Port.BaudRateText == arguments[count - 2], "the baud rate is the second last");
  const std::string_view oscillator(options.Download.Oscillator.data());
  const char* last = arguments[count - 1];
  Require(oscillator.size() <= 5 && oscillator.size() < options.Download.Oscillator.size(),
          "the oscillator text holds at most five digits");
  // The crystal: one to five digits, "kHz" in any case behind them; the
  // baud rate: digits only. Anything else refuses the run.
  std::string_view digits(last);
  if (digits.size() > 3 && EqualsIgnoringAsciiCase(digits.substr(digits.size() - 3), "kHz")) {
    digits.remove_suffix(3);
  }
  const auto all_digits = [](std::string_view text) {
    return !text.empty() && std::strspn(text.data(), "0123456789") >= text.size();
  };
  const bool crystal_ok = all_digits(digits) && digits.size() <= 5;
  if (crystal_ok) {
    Require(oscillator == digits, "an accepted oscillator text is the crystal's digits");
  }
  if (!crystal_ok || !all_digits(arguments[count - 2])) {
    Require(outcome != CommandLineOutcome::Run, "a malformed baud rate or crystal refuses the run");
  }
  const bool one_pin =
      options.Lines.GpioResetPin.has_value() != options.Lines.GpioIspPin.has_value();
  Require(one_pin == (outcome == CommandLineOutcome::GpioPinsIncomplete),
          "one GPIO pin alone is refused, both or none are not");
  CheckFiles(arguments, options);
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each argument its own allocation, exactly as long as it is, so that a
  // read past its NUL is caught.
  std::vector<std::unique_ptr<char[]>> storage;
  std::vector<char*> arguments;
  const auto add = [&](std::string_view text) {
    storage.push_back(std::make_unique<char[]>(text.size() + 1));
    std::memcpy(storage.back().get(), text.data(), text.size());
    storage.back()[text.size()] = '\0';
    arguments.push_back(storage.back().get());
  };
  add("korvane");
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && arguments.size() < korvane::fuzz::kMaxArguments) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    add(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  korvane::fuzz::CheckParse(arguments);
  return 0;
}
