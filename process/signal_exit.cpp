// The one place the program ends other than returning from main. It runs in
// a signal handler, so it calls _exit(2) itself: the system seam
// (os/system_interface.h) may be a test's fake, caught mid-call with its
// lock held, and exit() would run handlers that are not async-signal-safe.
#include "process/signal_exit.h"

#include <unistd.h>

#include "base/status.h"

namespace korvane {

void ExitAfterSignal(int signal_number) noexcept { ::_exit(kExitSignalBase + signal_number); }

}  // namespace korvane
