/*
 * Forwards the termios2 ioctl to the given system interface, returning its 0 or error number.
 */
#include "os/termios2_ioctl.h"

#include "os/system_interface.h"

namespace korvane {

int Termios2Ioctl(SystemInterface& system, int fd, unsigned long request, void* settings) {
  return system.Termios2Ioctl(fd, request, settings);
}

}  // namespace korvane
