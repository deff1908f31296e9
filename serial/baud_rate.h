// The line speeds the program offers: every whole number of bits per second
// from 300 to 4000000. Rates with a termios constant are set by it, every
// other one through the kernel's arbitrary-rate interface (see
// serial/arbitrary_baud.h).
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

namespace korvane {

inline constexpr long kLowestBaud = 300;
inline constexpr long kHighestBaud = 4000000;

struct LineSpeed {
  long Number;    // bits per second as typed
  speed_t Code;   // termios speed constant; B0: none, set as an arbitrary rate
};

// The rates Linux names with a termios constant, in the range offered.
inline constexpr LineSpeed kStandardSpeeds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

constexpr bool StandardSpeedsAscendInRange() {
  long previous = 0;
  for (const LineSpeed& speed : kStandardSpeeds) {
    if (speed.Number <= previous || speed.Number < kLowestBaud || speed.Number > kHighestBaud) {
      return false;
    }
    previous = speed.Number;
  }
  return true;
}
static_assert(StandardSpeedsAscendInRange());

// The speed for `text` (read as atol reads it), or nothing when it lies
// outside 300 to 4000000.
std::optional<LineSpeed> FindLineSpeed(std::string_view text);

// How far the rate a driver set may lie from the rate asked for, in percent:
// 8N1 framing tolerates a few percent between the two ends, and the boot
// loaders measure the host's rate anyway.
inline constexpr long kBaudTolerancePercent = 3;

constexpr bool WithinBaudTolerance(long asked, long actual) {
  const long difference = asked > actual ? asked - actual : actual - asked;
  return difference * 100 <= asked * kBaudTolerancePercent;
}
static_assert(WithinBaudTolerance(115200, 112200) && !WithinBaudTolerance(115200, 108108));

}  // namespace korvane
