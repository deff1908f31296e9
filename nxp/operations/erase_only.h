// "-eraseonly": every sector of every flash bank prepared and erased, then
// each checked blank.
#pragma once

#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/serial_port.h"

namespace korvane {

// Returns 0 when the whole flash is blank afterwards, kNxpEraseNotBlank when
// a sector is not, or the failure of a refused command.
int EraseWholeFlash(SerialPort& port, LpcAnswerBuffer& answer, const LpcPartEntry& part);

}  // namespace korvane
