#include "image/image_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace korvane {

void WriteImageDump(const IspContext& context) {
  // A data file, not a program: rw for everyone before the umask.
  const int fd = open(kImageDumpFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return;
  }
  const auto length = static_cast<std::size_t>(
      std::min<std::uint64_t>(context.ImageLength, context.Image.size()));
  std::size_t done = 0;
  while (done < length) {
    const ssize_t written = write(fd, context.Image.data() + done, length - done);
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  close(fd);
}

}  // namespace korvane
