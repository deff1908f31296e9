/*
 * Turns typed text into a line speed: inside the offered range it takes the matching termios
 * constant, otherwise B0, which marks the arbitrary-rate path.
 */
#include "serial/baud_rate.h"

#include <limits>

#include "base/decimal_text.h"

namespace korvane {

std::optional<LineSpeed> FindLineSpeed(std::string_view text) {
  // Read as atol reads it: "115200abc" is 115200, "fast" is 0.
  const long long number = LeadingDecimal(text, std::numeric_limits<long>::min(),
                                          std::numeric_limits<long>::max());
  if (number < kLowestBaud || number > kHighestBaud) {
    return std::nullopt;
  }
  for (const LineSpeed& speed : kStandardSpeeds) {
    if (speed.Number == number) {
      return speed;
    }
  }
  // For example, "250000" has no constant and gives {250000, B0}.
  return LineSpeed{static_cast<long>(number), B0};
}

}  // namespace korvane
