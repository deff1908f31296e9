#include "process/broken_pipe.h"

#include <signal.h>

#include "os/system_interface.h"

namespace korvane {

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  System().SignalAction(SIGPIPE, &ignore, nullptr);
}

}  // namespace korvane
