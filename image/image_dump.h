#pragma once

#include "front/isp_context.h"

namespace korvane {

inline constexpr const char* kImageDumpFileName = "debugout.bin";

// Writes the first ImageLength bytes of the image to "debugout.bin" in the
// current directory (created or truncated). Failures are ignored: the dump
// never fails a run.
void WriteImageDump(const IspContext& context);

}  // namespace korvane
