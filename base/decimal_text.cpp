#include "base/decimal_text.h"

namespace korvane {

namespace {

// The white space isspace() accepts in the "C" locale: a locale must not
// change what an argument means.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

long long LeadingDecimal(std::string_view text, long long minimum, long long maximum) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The magnitude is kept unsigned, so the most negative bound is reachable.
  const unsigned long long limit =
      negative ? 0ULL - static_cast<unsigned long long>(minimum) : static_cast<unsigned long long>(maximum);
  unsigned long long magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const auto digit = static_cast<unsigned long long>(text[i] - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (!negative) return static_cast<long long>(magnitude);
  return magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
}

}  // namespace korvane
