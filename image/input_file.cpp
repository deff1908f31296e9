#include "image/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/debug_output.h"
#include "base/status.h"
#include "base/unique_fd.h"

namespace korvane {

namespace {

int ReportReadError(const char* name, int error) {
  DebugPrintf(1, "Can't read file %s: %s\n", name, std::strerror(error));
  return kLoadReadError;
}

}  // namespace

int ReadInputFile(const char* name, std::vector<std::uint8_t>& contents) {
  const UniqueFd file(open(name, O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    const int error = errno;
    DebugPrintf(1, "Can't open file %s\n", name);
    DebugPrintf(1, "%s: %s\n", name, std::strerror(error));
    return kLoadCannotOpen;
  }
  // A directory opens read-only, and its seek end says nothing about its
  // contents: refuse it before sizing a buffer by it.
  struct stat status {};
  if (fstat(file.Get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return ReportReadError(name, EISDIR);
  }
  const off_t size = lseek(file.Get(), 0, SEEK_END);
  if (size < 0 || lseek(file.Get(), 0, SEEK_SET) < 0) {
    DebugPrintf(1, "\nFileLength = -1 !?!\n");
    return kLoadNoLength;
  }
  try {
    contents.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    DebugPrintf(1, "\nCouldn't allocate enough memory for file.\n");
    return kLoadNoMemory;
  } catch (const std::length_error&) {
    DebugPrintf(1, "\nCouldn't allocate enough memory for file.\n");
    return kLoadNoMemory;
  }
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t count = read(file.Get(), contents.data() + done, contents.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return ReportReadError(name, errno);
    }
    if (count == 0) {
      DebugPrintf(1, "Can't read file %s: it ended after %zu of %zu bytes\n", name, done,
                  contents.size());
      return kLoadReadError;
    }
    done += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace korvane
