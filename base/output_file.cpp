#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/debug_output.h"

namespace korvane {

namespace {

UniqueFd Refuse(const char* name, const char* reason) {
  DebugPrintf(1, "Warning: %s not written: %s\n", name, reason);
  return UniqueFd();
}

}  // namespace

UniqueFd OpenRegularOutputFile(const char* name) {
  // O_NONBLOCK: a FIFO planted under the name must not stall the run (it is
  // refused below); O_NOCTTY: nor may a terminal become ours. The file is
  // emptied only once it is known to be a regular file.
  UniqueFd fd(::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                     0666));
  if (!fd.IsOpen()) {
    const int error = errno;
    if (error == ELOOP) return Refuse(name, "it is a symbolic link");
    if (error == EISDIR) return Refuse(name, "it is a directory");
    if (error == ENXIO) return Refuse(name, "it is not a regular file");
    return Refuse(name, std::strerror(error));
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Refuse(name, "it is not a regular file");
  }
  if (::ftruncate(fd.Get(), 0) != 0) {
    return Refuse(name, std::strerror(errno));
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace korvane
