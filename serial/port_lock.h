// One program per port: two programs talking to one boot loader at once
// corrupt each other's downloads, and the second one's flushes and settings
// would pull the line from under the first.
#pragma once

#include "base/debug_output.h"

namespace korvane {

class SystemInterface;

// Takes the port for this process: an advisory exclusive lock (flock, as
// serial tools on Linux take it) and, where the driver allows, exclusive
// mode (TIOCEXCL: further opens fail with EBUSY, except for root). Returns
// 0, or the error number when another process holds the lock.
int LockPort(Output& out, SystemInterface& system, int fd);

// Lets the port go again: exclusive mode off, lock released.
void UnlockPort(SystemInterface& system, int fd);

}  // namespace korvane
