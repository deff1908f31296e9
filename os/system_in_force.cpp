// The system interface in force: the POSIX one, unless a test put its own in
// place.
#include "os/posix_system.h"
#include "os/system_interface.h"
#include "os/termios2_ioctl.h"

namespace korvane {

namespace {

PosixSystem posix_system;
SystemInterface* current_system = &posix_system;

}  // namespace

SystemInterface& System() { return *current_system; }

int Termios2Ioctl(int fd, unsigned long request, void* settings) {
  return current_system->Termios2Ioctl(fd, request, settings);
}

ScopedSystemOverride::ScopedSystemOverride(SystemInterface& replacement)
    : previous_(current_system) {
  current_system = &replacement;
}

ScopedSystemOverride::~ScopedSystemOverride() { current_system = previous_; }

}  // namespace korvane
