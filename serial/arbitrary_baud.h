// The kernel's arbitrary-rate interface (termios2 with BOTHER): any rate a
// driver can generate, not only the termios constants. Kept apart because
// the kernel's termios headers clash with the C library's.
#pragma once

namespace korvane {

class SystemInterface;

// Sets input and output rate of the open port `fd` to `rate`, everything
// else as it is. Returns 0 or the error of the refused call.
int SetArbitraryBaud(SystemInterface& system, int fd, long rate);

// The output rate the driver really runs at (it may round what it was
// asked for); 0 when the driver does not tell.
long ReadActualBaud(SystemInterface& system, int fd);

}  // namespace korvane
