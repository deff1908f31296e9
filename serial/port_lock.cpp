#include "serial/port_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "base/debug_output.h"
#include "os/system_interface.h"
#include "process/settings_restore.h"

namespace korvane {

int LockPort(Output& out, SystemInterface& system, int fd) {
  // The lock is the real guard: exclusive mode does not stop root, and a
  // second program run as root is the usual case on a production rig.
  if (const int error = system.Lock(fd, LOCK_EX | LOCK_NB); error != 0) {
    if (error == EWOULDBLOCK) {
      return error;
    }
    // A device whose file system takes no locks: there is nobody to
    // tell apart, so the run goes on unguarded.
    out.Printf(3, "COM-Port not locked: %s\n", std::strerror(error));
  }
  if (system.SetExclusiveUse(fd, true) == 0) {
    RememberExclusivePortToRelease(fd);
  }
  return 0;
}

void UnlockPort(SystemInterface& system, int fd) {
  system.SetExclusiveUse(fd, false);
  ForgetExclusivePortToRelease();
  system.Lock(fd, LOCK_UN);
}

}  // namespace korvane
