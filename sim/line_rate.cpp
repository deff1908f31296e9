/*
 * Reads a terminal's output rate and IXON flag through TCGETS2, yielding 0 or false when the ioctl
 * fails.
 */
#include "sim/line_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvane::sim {

std::uint32_t ReadLineRate(int fd) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return 0;
  return settings.c_ospeed;
}

bool HostHonoursXoff(int fd) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
  return (settings.c_iflag & IXON) != 0;
}

}  // namespace korvane::sim
