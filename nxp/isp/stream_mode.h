// Streamed writes ("-stream"): the boot ROM's echo is turned off ("A 0"),
// so nothing has to be waited for between the lines of a write; a write's
// groups of 20 UU lines and their checksum lines go out back to back (see
// uu_stream.h; LPC8xx: a block's binary data in one piece), and the ROM's
// XOFF/XON pause and resume the host's sending (the kernel's output flow
// control; UU characters and commands never hold 0x11 or 0x13). LPC8xx
// data is raw binary and may hold those bytes: it streams without flow
// control, as every LPC8xx write does.
#pragma once

#include "base/result.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// Turns the echo off and, but for LPC8xx (`variant`), the output flow
// control on. Fails when the echo command or the port settings are refused.
Result StartStreaming(IspLink& link, ChipVariant variant);

}  // namespace korvane
