// Parts whose UART ISP is known to fail above some speed.
#pragma once

#include "base/debug_output.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// LPC177x/8x errata ISP.1: the UART ISP is not reliable above 57600 baud
// (the ROM's baud rate falls far from the one asked for: 108108 for 115200).
// On those parts a port faster (`baud`) gets a level-1 warning; the download
// goes on.
void WarnAboveIspSpeedLimit(Output& out, const LpcPartEntry& part, long baud);

}  // namespace korvane
