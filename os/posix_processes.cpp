// Child processes, pipes and their waits, as the system gives them: what a
// gang of ports runs on.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix_system.h"

namespace korvane {

int PosixSystem::MakePipe(int (&fds)[2]) { return ::pipe2(fds, O_CLOEXEC); }

pid_t PosixSystem::Fork() { return ::fork(); }

int PosixSystem::DuplicateTo(int fd, int target) { return ::dup2(fd, target); }

pid_t PosixSystem::WaitChild(pid_t pid, int& status) {
  pid_t ended = -1;
  do {
    ended = ::waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);
  return ended;
}

int PosixSystem::WaitAnyReadable(std::span<pollfd> fds, int timeout_ms) {
  return ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout_ms);
}

void PosixSystem::ExitChild(int status) { ::_exit(status); }

}  // namespace korvane
