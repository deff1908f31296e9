// The options of the command line, in the order they are tried, and the
// rules for reading the values of the prefix options.
#pragma once

#include <span>
#include <string_view>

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
  void (*Apply)(RunOptions& options, const char* argument, std::string_view value);
};

// The options main itself knows, in comparison order; the first match wins.
std::span<const CommandLineOption> MainOptions();

// The first option of `options` that `argument` matches, or nullptr.
const CommandLineOption* FindOption(std::span<const CommandLineOption> options,
                                    std::string_view argument);

// Applies `option` to `argument`, which must match it.
void ApplyOption(const CommandLineOption& option, RunOptions& options, const char* argument);

// ASCII case folding only: option names are plain ASCII, and a locale must
// not change what an argument means.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// "-debug": the number formed by the first run of decimal digits anywhere in
// `value`, or 4 when it holds no digit. Saturates at the int range.
int DebugLevelValue(std::string_view value);

// "-try", "-gpiorst", "-gpioisp": leading white space, one optional sign,
// decimal digits up to the first non-digit; no digits give 0. Saturates at
// the int range instead of overflowing.
int SignedDecimalValue(std::string_view value);

}  // namespace korvane
