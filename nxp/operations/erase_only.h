// "-eraseonly": every sector of every flash bank prepared and erased, then
// each checked blank.
#pragma once

#include "base/result.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/flash_operation_plan.h"
#include "nxp/plan/lpc_part_table.h"
#include "record/run_facts.h"
#include "serial/serial_port.h"

namespace korvane {

// Erases the planned banks, then checks each sector blank. Success when
// the whole flash is blank afterwards, EraseNotBlank when a sector is not,
// or the failure of a refused command.
Result EraseWholeFlash(IspLink& link, const LpcPartEntry& part, const SectorsPlan& plan,
                       RunFacts& facts);

}  // namespace korvane
