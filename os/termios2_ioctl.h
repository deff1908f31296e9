// The system seam's Termios2Ioctl for code that works on the kernel's
// struct termios2: its header, <asm/termbits.h>, defines struct termios and
// the flags under the same names as <termios.h>, so such code cannot include
// os/system_interface.h. This header includes neither.
#pragma once

namespace korvane {

class SystemInterface;

// system.Termios2Ioctl(fd, request, settings): TCGETS2 or TCSETS2 on the
// termios2 record `settings` points at. Returns 0 or the error number.
int Termios2Ioctl(SystemInterface& system, int fd, unsigned long request, void* settings);

}  // namespace korvane
