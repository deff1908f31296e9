// What the loader says when an input file cannot be turned into the image:
// one message per failure of each reader, naming the file and line, and the
// loader's result for it (base/status.h, kLoad...).
#pragma once

#include <cstddef>
#include <string_view>

#include "image/elf_image.h"
#include "image/image.h"
#include "image/intel_hex.h"
#include "image/srecord.h"

namespace korvane {

// 0 for a conversion that succeeded; otherwise the message is printed and
// the loader's result returned. `text` is the file's contents, `image` the
// image as the failed conversion left it (its Offset names the region).
int ReportHexFailure(const char* name, std::string_view text, const HexConversionResult& result,
                     const Image& image);
int ReportSrecordFailure(const char* name, std::string_view text, const SrecordResult& result,
                         const Image& image);
int ReportElfFailure(const char* name, std::size_t file_size, const ElfResult& result,
                     const Image& image);

}  // namespace korvane
