// Only the kernel's headers here: <asm/termbits.h> defines its own struct
// termios and the flags under the same names as <termios.h>.
#include "serial/arbitrary_baud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace korvane {

int SetArbitraryBaud(int fd, long rate) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) {
    return errno;
  }
  // The output rate's field and, shifted, the input rate's.
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ospeed = static_cast<speed_t>(rate);
  settings.c_ispeed = static_cast<speed_t>(rate);
  if (::ioctl(fd, TCSETS2, &settings) != 0) {
    return errno;
  }
  return 0;
}

long ReadActualBaud(int fd) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) {
    return 0;
  }
  return static_cast<long>(settings.c_ospeed);
}

}  // namespace korvane
