// Loading the input files into one image.
#pragma once

#include <span>

#include "base/run_options.h"
#include "image/image.h"

namespace korvane {

// Whether each file's load ends with the image size it left. An ADuC70xx
// image's extent is not what is written (flash linked at 0x80000 is
// written from 0), so that run prints its own size once the image is placed.
enum class FileSizeLines { Shown, Hidden };

// Loads `files` in command-line order into `image`. Returns 0, or 55, 61,
// 62, 63, 69, or one of kLoadReadError, kLoadMalformedRecord,
// kLoadOutsideImage, kLoadNoInputFile, kLoadMalformedText,
// kLoadChecksumMismatch, kLoadNoEndRecord, kLoadNotAFile, kLoadUnsupportedElf
// (base/status.h)
// after a level-1 report. Any failure ends the run with status 1.
int LoadFiles1(std::span<const InputFile> files, Image& image,
               FileSizeLines size_lines = FileSizeLines::Shown);

}  // namespace korvane
