#include "base/debug_output.h"
#include "image/image_dump.h"

#include <algorithm>
#include <span>

#include "base/output_file.h"
#include "os/write_all.h"

namespace korvane {

void ImageDump::Write(Output& out, SystemInterface& system, const Image& image) {
  if (refused_) {
    return;
  }
  // A data file, not a program: rw for everyone before the umask.
  const UniqueFd fd = OpenRegularOutputFile(out, system, kImageDumpFileName);
  if (!fd.IsOpen()) {
    refused_ = true;
    return;
  }
  const auto length =
      static_cast<std::size_t>(std::min<std::uint64_t>(image.Length, image.Bytes.size()));
  WriteAll(system, fd.Get(), std::as_bytes(std::span(image.Bytes.data(), length)));
}

}  // namespace korvane
