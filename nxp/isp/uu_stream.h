// The data phase of "W" with the boot ROM's echo off ("-stream"). Nothing
// is waited for between lines: the groups of 20 lines and their checksum
// lines of a whole write go out back to back, and the ROM's "OK"s are read
// as they come. A group the ROM refuses ("RESEND") puts the rest out of
// step (the ROM takes the next group for the one it refused), so then the
// ROM's command is aborted with ESC, a write command is given for the rest
// and its groups go one at a time, each waiting for its "OK". The ROM's
// XOFF/XON pause the host through the kernel's output flow control.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "image/image.h"
#include "nxp/isp/isp_exchange.h"
#include "serial/serial_port.h"

namespace korvane {

// Sends `write_length` bytes (a multiple of 180) taken from the image at
// `image_offset`, after the ROM accepted a write command for them to
// `ram_address`. Fails when the ROM did not accept the data.
Result StreamUuBlock(IspLink& link, const Image& image,
                     std::uint64_t image_offset, std::uint64_t write_length,
                     std::uint64_t ram_address);

}  // namespace korvane
