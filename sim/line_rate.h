// The rate a host set on the simulator's device, read through the kernel's
// termios2 interface, so that rates without a termios constant (set with
// BOTHER) read as what they are. Kept apart: the kernel's termios headers
// clash with the C library's.
#pragma once

#include <cstdint>

namespace korvane::sim {

// The output rate of the terminal behind `fd` (a pseudo-terminal master
// reads its slave's), 0 when it cannot be read.
std::uint32_t ReadLineRate(int fd);

// The host asked for output flow control (IXON): XOFF and XON from the
// target pause and resume its sending.
bool HostHonoursXoff(int fd);

}  // namespace korvane::sim
