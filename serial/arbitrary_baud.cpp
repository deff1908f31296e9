// Only the kernel's headers here: <asm/termbits.h> defines its own struct
// termios and the flags under the same names as <termios.h> (hence
// os/termios2_ioctl.h rather than the whole system seam).
#include "serial/arbitrary_baud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "os/termios2_ioctl.h"

namespace korvane {

int SetArbitraryBaud(SystemInterface& system, int fd, long rate) {
  termios2 settings{};
  if (const int error = Termios2Ioctl(system, fd, TCGETS2, &settings); error != 0) {
    return error;
  }
  // The output rate's field and, shifted, the input rate's.
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ospeed = static_cast<speed_t>(rate);
  settings.c_ispeed = static_cast<speed_t>(rate);
  return Termios2Ioctl(system, fd, TCSETS2, &settings);
}

long ReadActualBaud(SystemInterface& system, int fd) {
  termios2 settings{};
  if (Termios2Ioctl(system, fd, TCGETS2, &settings) != 0) {
    return 0;
  }
  return static_cast<long>(settings.c_ospeed);
}

}  // namespace korvane
