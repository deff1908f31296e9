// The eight line speeds the program offers and the conversion of the speed
// text typed on the command line.
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

namespace korvane {

struct LineSpeed {
  long Number;    // bits per second as typed
  speed_t Code;   // termios speed constant, used for input and output
};

// Speeds that the supported USB-serial bridges and on-board UARTs generate
// exactly at the boot loaders' autobaud rates.
inline constexpr LineSpeed kLineSpeeds[] = {
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {576000, B576000}, {1152000, B1152000},
};

// The table entry for `text` (read as atol reads it), or nothing when the
// speed is not offered.
std::optional<LineSpeed> FindLineSpeed(std::string_view text);

}  // namespace korvane
