// Loading the input files into one image.
#pragma once

#include <span>

#include "base/debug_output.h"
#include "image/image_dump.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"

namespace korvane {

class SystemInterface;

// Whether each file's load ends with the image size it left. An ADuC70xx
// image's extent is not what is written (flash linked at 0x80000 is
// written from 0), so that run prints its own size once the image is placed.
enum class FileSizeLines { Shown, Hidden };

// Loads `files` in command-line order into `image`. The first file that
// cannot be read or placed is reported at level 1 and ends the load with
// LoadFailed(problem) (image/load_failure.h): the run ends with status 1.
Result LoadInputFiles(Output& out, SystemInterface& system, ImageDump& dump,
                      std::span<const InputFile> files, Image& image,
                      FileSizeLines size_lines = FileSizeLines::Shown);

}  // namespace korvane
