#include "image/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/debug_output.h"
#include "os/system_interface.h"
#include "os/unique_fd.h"

namespace korvane {

namespace {

// No image comes near this: 4 MiB of data is about 11.5 MiB of Intel HEX.
// A larger input is refused before it eats the memory (a device such as
// /dev/zero never ends at all).
constexpr std::size_t kLargestInput = std::size_t{64} << 20;

constexpr std::size_t kReadChunk = 64 * 1024;

LoadProblem ReportReadError(Output& out, const char* name, int error) {
  out.Printf(1, "Can't read file %s: %s\n", name, std::strerror(error));
  return LoadProblem::ReadError;
}

LoadProblem ReportNoMemory(Output& out, const char* name) {
  out.Printf(1, "Can't read file %s: not enough memory to hold it\n", name);
  return LoadProblem::NoMemory;
}

}  // namespace

LoadProblem ReadInputFile(Output& out, SystemInterface& system, const char* name,
                          std::vector<std::uint8_t>& contents) {
  // Opening never waits: a FIFO without a writer opens at once (and then
  // reads as empty), and a terminal named by mistake does not become the
  // controlling terminal.
  const UniqueFd file(system, system.Open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (file.Get() < 0) {
    const int error = errno;
    out.Printf(1, "Can't open file %s\n", name);
    out.Printf(1, "%s: %s\n", name, std::strerror(error));
    return LoadProblem::CannotOpen;
  }
  struct stat status {};
  if (const int error = system.FileStatus(file.Get(), status); error != 0) {
    return ReportReadError(out, name, error);
  }
  // A directory opens read-only, but holds no image.
  if (S_ISDIR(status.st_mode)) {
    return ReportReadError(out, name, EISDIR);
  }
  // A serial port named where a file belongs (the port given first) would
  // be read forever.
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    out.Printf(1,
                "Can't read file %s: it is a device, not an image file (the serial port goes "
                "after the files)\n",
                name);
    return LoadProblem::NotAFile;
  }
  // Pipes and process substitutions are read to their end like files.
  if (const int error = system.SetNonBlocking(file.Get(), false); error != 0) {
    return ReportReadError(out, name, error);
  }

  contents.clear();
  std::size_t done = 0;
  for (;;) {
    if (done == kLargestInput) {
      out.Printf(1, "Can't read file %s: it is larger than %zu MiB, more than any image\n", name,
                  kLargestInput >> 20);
      return LoadProblem::NotAFile;
    }
    try {
      // A regular file is read into a buffer of its size (plus one byte to
      // see its end); anything else grows chunk by chunk.
      const std::size_t wanted =
          S_ISREG(status.st_mode) && done == 0 && status.st_size > 0
              ? std::min<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, kLargestInput)
              : std::min(done + kReadChunk, kLargestInput);
      contents.resize(std::max(wanted, done + 1));
    } catch (const std::bad_alloc&) {
      return ReportNoMemory(out, name);
    } catch (const std::length_error&) {
      return ReportNoMemory(out, name);
    }
    const ssize_t count = system.Read(file.Get(), contents.data() + done, contents.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return ReportReadError(out, name, errno);
    }
    if (count == 0) {
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  contents.resize(done);
  return LoadProblem::None;
}

}  // namespace korvane
