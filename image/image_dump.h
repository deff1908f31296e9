// "-debug4" and above: the image as it will be downloaded, for inspection.
#pragma once

#include "base/debug_output.h"
#include "image/image.h"

namespace korvane {

class SystemInterface;

inline constexpr const char* kImageDumpFileName = "debugout.bin";

// The image written out for inspection as it grows: after every file, and
// again once it is padded. A name refused once (a link, a directory) is
// refused for the rest of the run, and said once.
class ImageDump {
 public:
  // Writes the first Length bytes of the image to "debugout.bin" in the
  // current directory (created or truncated; never through a symbolic link,
  // never anything but a regular file, see OpenRegularOutputFile). Failures
  // are warned about at most: the dump never fails a run.
  void Write(Output& out, SystemInterface& system, const Image& image);

 private:
  bool refused_ = false;
};

}  // namespace korvane
