// What the loader says when an input file cannot be turned into the image:
// one message per load problem, naming the file and the line or program
// header, worded by format only where the formats differ.
#pragma once

#include <string_view>

#include "base/debug_output.h"
#include "image/image.h"
#include "image/load_failure.h"

namespace korvane {

// Prints at level 1 the message for `failure`, a reader's refusal of the
// file `name` whose contents are `contents`. `image` is the image as the
// failed conversion left it (its Offset names the region). The problems of
// reading a file (CannotOpen, ReadError, NotAFile, and NoMemory for the file
// itself) are reported where they are found, with the system's reason.
// `earlier` names the place of the earlier record of an OverlappingData
// ("line 3", "file a.hex, line 3", "ELF program header 1").
void ReportLoadFailure(Output& out, const char* name, std::string_view contents, const LoadFailure& failure,
                       const Image& image, std::string_view earlier = "an earlier record");

}  // namespace korvane
