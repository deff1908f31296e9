#include "serial/baud_rate.h"

#include <limits>

namespace korvane {

namespace {

// The white space isspace() accepts in the "C" locale.
constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

long ParseDecimalLikeAtol(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size() && IsSpace(text[position])) {
    ++position;
  }
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  constexpr long kLimit = std::numeric_limits<long>::max();
  long value = 0;
  for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
    const long digit = text[position] - '0';
    value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
  }
  return negative ? -value : value;
}

std::optional<LineSpeed> FindLineSpeed(std::string_view text) {
  const long number = ParseDecimalLikeAtol(text);
  for (const LineSpeed& speed : kLineSpeeds) {
    if (speed.Number == number) {
      return speed;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
