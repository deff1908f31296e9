#include "image/image_dump.h"

#include <fcntl.h>

#include <algorithm>
#include <span>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace korvane {

void WriteImageDump(const Image& image) {
  // A data file, not a program: rw for everyone before the umask.
  const UniqueFd fd(::open(kImageDumpFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.IsOpen()) {
    return;
  }
  const auto length =
      static_cast<std::size_t>(std::min<std::uint64_t>(image.Length, image.Bytes.size()));
  WriteAll(fd.Get(), std::as_bytes(std::span(image.Bytes.data(), length)));
}

}  // namespace korvane
