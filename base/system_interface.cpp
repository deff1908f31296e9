/*
 * Holds the process-wide interface pointer: it starts at a static POSIX implementation, and each
 * ScopedSystemOverride swaps in a replacement and restores the previous one, so nested overrides
 * unwind in order.
 */
#include "base/system_interface.h"

#include "base/posix_system.h"
#include "base/termios2_ioctl.h"

namespace korvane {

namespace {

PosixSystem posix_system;
SystemInterface* current_system = &posix_system;

}  // namespace

std::time_t SystemInterface::NowSeconds() {
  // Truncates MonotonicNow() to whole seconds.
  return static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(MonotonicNow()).count());
}

SystemInterface& System() { return *current_system; }

int Termios2Ioctl(int fd, unsigned long request, void* settings) {
  // Goes through the pointer in force, so an installed override also receives these ioctls.
  return current_system->Termios2Ioctl(fd, request, settings);
}

ScopedSystemOverride::ScopedSystemOverride(SystemInterface& replacement)
    : previous_(current_system) {
  current_system = &replacement;
}

ScopedSystemOverride::~ScopedSystemOverride() { current_system = previous_; }

}  // namespace korvane
