#include "image/image_dump.h"

#include <algorithm>
#include <span>

#include "base/output_file.h"
#include "base/write_all.h"

namespace korvane {

void WriteImageDump(const Image& image) {
  // A data file, not a program: rw for everyone before the umask.
  const UniqueFd fd = OpenRegularOutputFile(kImageDumpFileName);
  if (!fd.IsOpen()) {
    return;
  }
  const auto length =
      static_cast<std::size_t>(std::min<std::uint64_t>(image.Length, image.Bytes.size()));
  WriteAll(fd.Get(), std::as_bytes(std::span(image.Bytes.data(), length)));
}

}  // namespace korvane
