#include "serial/baud_rate.h"

#include <limits>

#include "base/decimal_text.h"

namespace korvane {

std::optional<LineSpeed> FindLineSpeed(std::string_view text) {
  // Read as atol reads it: "115200abc" is 115200, "fast" is 0.
  const long long number = LeadingDecimal(text, std::numeric_limits<long>::min(),
                                          std::numeric_limits<long>::max());
  for (const LineSpeed& speed : kLineSpeeds) {
    if (speed.Number == number) {
      return speed;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
