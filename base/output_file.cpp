#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/debug_output.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

UniqueFd Refuse(Output& out, const char* name, const char* reason) {
  out.Printf(1, "Warning: %s not written: %s\n", name, reason);
  return UniqueFd();
}

}  // namespace

UniqueFd OpenRegularOutputFile(Output& out, SystemInterface& system, const char* name) {
  // O_NONBLOCK: a FIFO planted under the name must not stall the run (it is
  // refused below); O_NOCTTY: nor may a terminal become ours. The file is
  // emptied only once it is known to be a regular file.
  UniqueFd fd(
      system,
      system.Open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.IsOpen()) {
    const int error = errno;
    if (error == ELOOP) return Refuse(out, name, "it is a symbolic link");
    if (error == EISDIR) return Refuse(out, name, "it is a directory");
    if (error == ENXIO) return Refuse(out, name, "it is not a regular file");
    return Refuse(out, name, std::strerror(error));
  }
  struct stat status {};
  if (system.FileStatus(fd.Get(), status) != 0 || !S_ISREG(status.st_mode)) {
    return Refuse(out, name, "it is not a regular file");
  }
  if (const int error = system.Truncate(fd.Get(), 0); error != 0) {
    return Refuse(out, name, std::strerror(error));
  }
  system.SetNonBlocking(fd.Get(), false);
  return fd;
}

}  // namespace korvane
