// The serial port's modem-control outputs (DTR, RTS). Boards with a
// USB-serial bridge commonly wire them, through a transistor or the
// bridge's own inverting driver, to the target's reset and boot-loader-enable
// (ISP) pins. They are driven through the system seam's ChangeModemLines
// (os/system_interface.h), so the reset sequence can be checked on
// pseudo-terminals, which have no modem lines.
#pragma once

#include <sys/ioctl.h>

namespace korvane {

inline constexpr int kModemLineDtr = TIOCM_DTR;
inline constexpr int kModemLineRts = TIOCM_RTS;

}  // namespace korvane
