// The data phase of the write-to-RAM command on LPC8xx: the boot ROM takes
// plain binary bytes and echoes each of them (UM10601/UM10800, ISP chapter,
// "Write to RAM"). No checksum lines; the echo is the check.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "image/image.h"
#include "nxp/isp/isp_link.h"

namespace korvane {

// Sends `length` image bytes from `image_offset` (0xFF past the image's
// end) in chunks of at most 256 and compares each chunk's echo; with the
// echo off, in one piece. Fails for a short or different echo.
Result SendRawBlock(IspLink& link, const Image& image, std::uint64_t image_offset,
                    std::uint64_t length);

}  // namespace korvane
