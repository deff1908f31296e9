#include "front/nearest_option.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "front/option_table.h"
#include "front/terminal_parameters.h"

namespace korvane {

namespace {

// A word of fewer letters than this begins too many options to name one
// ("-b", "-p").
constexpr std::size_t kLeastLettersToBegin = 2;

char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Levenshtein distance, one row at a time.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t replace = diagonal + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string_view WithoutTrailingDigits(std::string_view text) {
  while (!text.empty() && text.back() >= '0' && text.back() <= '9') text.remove_suffix(1);
  return text;
}

// True when `option` begins with `typed` ("-blank" and "-blankcheck"),
// letter case aside: a word cut short names its option better than any
// other option a few edits away ("-bin").
bool BeginsWith(std::string_view option, std::string_view typed) {
  if (typed.size() > option.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (Folded(option[i]) != Folded(typed[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> NearestOptionName(std::string_view argument) {
  const CommandLineOption* nearest = nullptr;
  bool nearest_begins = false;
  std::size_t best = 0;
  for (const auto options : {MainOptions(), TerminalParameterOptions()}) {
    for (const CommandLineOption& option : options) {
      const std::string_view compared =
          option.Match == OptionMatch::Prefix ? WithoutTrailingDigits(argument) : argument;
      const bool begins = BeginsWith(option.Text, compared);
      const std::size_t distance = EditDistance(compared, option.Text);
      const bool better = nearest == nullptr || (begins && !nearest_begins) ||
                          (begins == nearest_begins && distance < best);
      if (better) {
        nearest = &option;
        nearest_begins = begins;
        best = distance;
      }
    }
  }
  std::string_view letters = argument;
  while (letters.starts_with("-")) letters.remove_prefix(1);
  const bool related = (nearest_begins && letters.size() >= kLeastLettersToBegin) ||
                       best <= std::max<std::size_t>(1, letters.size() / 2);
  if (!related) {
    return std::nullopt;
  }
  return std::string(nearest->DocumentedSyntax());
}

}  // namespace korvane
