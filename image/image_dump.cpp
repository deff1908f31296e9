#include "image/image_dump.h"

#include <algorithm>
#include <span>

#include "base/output_file.h"
#include "os/write_all.h"

namespace korvane {

void WriteImageDump(const Image& image) {
  // The dump is written after every file and again once the image is
  // padded; a name refused once (a link, a directory) is refused for the
  // whole run, and said once.
  static bool refused = false;
  if (refused) {
    return;
  }
  // A data file, not a program: rw for everyone before the umask.
  const UniqueFd fd = OpenRegularOutputFile(kImageDumpFileName);
  if (!fd.IsOpen()) {
    refused = true;
    return;
  }
  const auto length =
      static_cast<std::size_t>(std::min<std::uint64_t>(image.Length, image.Bytes.size()));
  WriteAll(fd.Get(), std::as_bytes(std::span(image.Bytes.data(), length)));
}

}  // namespace korvane
