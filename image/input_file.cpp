#include "image/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "front/debug_output.h"
#include "front/status.h"

namespace korvane {

namespace {

// Closes the descriptor on every way out of ReadInputFile.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int ReportReadError(const char* name, int error) {
  DebugPrintf(1, "Can't read file %s: %s\n", name, std::strerror(error));
  return kLoadReadError;
}

}  // namespace

int ReadInputFile(const char* name, std::vector<std::uint8_t>& contents) {
  const FileDescriptor file(open(name, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    DebugPrintf(1, "Can't open file %s\n", name);
    return kLoadCannotOpen;
  }
  // A directory opens read-only, and its seek end says nothing about its
  // contents: refuse it before sizing a buffer by it.
  struct stat status {};
  if (fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return ReportReadError(name, EISDIR);
  }
  const off_t size = lseek(file.get(), 0, SEEK_END);
  if (size < 0 || lseek(file.get(), 0, SEEK_SET) < 0) {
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
    const ssize_t count = read(file.get(), contents.data() + done, contents.size() - done);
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
