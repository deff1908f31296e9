/*
 * Sets SIGPIPE to be ignored through the system interface, without asking for the previous
 * disposition.
 */
#include "process/broken_pipe.h"

#include <signal.h>

#include "os/system_interface.h"

namespace korvane {

void IgnoreBrokenPipe(SystemInterface& system) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  system.SignalAction(SIGPIPE, &ignore, nullptr);
}

}  // namespace korvane
