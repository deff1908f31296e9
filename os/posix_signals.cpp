// Signal dispositions, as the system gives them.
#include <signal.h>

#include <cerrno>

#include "os/posix_system.h"

namespace korvane {

int PosixSystem::SignalAction(int signal_number, const struct sigaction* action,
                              struct sigaction* previous) {
  return ::sigaction(signal_number, action, previous) == 0 ? 0 : errno;
}

int PosixSystem::SendSignal(pid_t pid, int signal_number) {
  return ::kill(pid, signal_number) == 0 ? 0 : errno;
}

}  // namespace korvane
