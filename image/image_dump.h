// "-debug4" and above: the image as it will be downloaded, for inspection.
#pragma once

#include "image/image.h"

namespace korvane {

inline constexpr const char* kImageDumpFileName = "debugout.bin";

// Writes the first Length bytes of the image to "debugout.bin" in the
// current directory (created or truncated; never through a symbolic link,
// never anything but a regular file, see OpenRegularOutputFile). Failures
// are warned about at most: the dump never fails a run.
void WriteImageDump(const Image& image);

}  // namespace korvane
