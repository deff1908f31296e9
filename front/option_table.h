// The options of the command line, in the order they are tried, and the
// rules for reading the values of the prefix options.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/debug_output.h"
#include "base/run_options.h"

namespace korvane {

enum class OptionMatch {
  Exact,   // the whole argument equals the option text, ignoring ASCII case
  Prefix,  // the argument begins with the option text (ignoring case); the rest is its value
};

struct CommandLineOption {
  std::string_view Text;
  OptionMatch Match;
  // Sets the option's fields and prints its echo. `argument` is the whole
  // argument as typed, `value` what follows the prefix (empty for Exact).
  // False when the value is refused: the refusal is printed (on standard
  // error, whatever the level) and the fields keep their values.
  bool (*Apply)(Output& out, RunOptions& options, const char* argument, std::string_view value);
  // The option as the usage text writes it ("-try<n>"); empty for an option
  // written as its text alone.
  std::string_view Syntax{};

  [[nodiscard]] constexpr std::string_view DocumentedSyntax() const {
    return Syntax.empty() ? Text : Syntax;
  }
};

// The options main itself knows, in comparison order; the first match wins.
std::span<const CommandLineOption> MainOptions();

// The first option of `options` that `argument` matches, or nullptr.
const CommandLineOption* FindOption(std::span<const CommandLineOption> options,
                                    std::string_view argument);

// Applies `option` to `argument`, which must match it; false when its value
// was refused.
bool ApplyOption(Output& out, const CommandLineOption& option, RunOptions& options, const char* argument);

// ASCII case folding only: option names are plain ASCII, and a locale must
// not change what an argument means.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// "-debug": 4 for an empty value, else as WholeNumberValue.
std::optional<int> DebugLevelValue(std::string_view value);

// "-try": decimal digits only, at least one; no
// sign, no blanks, nothing behind them. Saturates at INT_MAX instead of
// overflowing. Nothing for any other text.
std::optional<int> WholeNumberValue(std::string_view value);

// "-gpiorst", "-gpioisp": decimal digits only, at least one; saturates one
// above the largest int, so that a number beyond the bound is seen. Nothing for any
// other text.
std::optional<long long> GpioNumberValue(std::string_view value);

// At least one character, all of them decimal digits.
bool IsDecimalText(std::string_view text);

}  // namespace korvane
