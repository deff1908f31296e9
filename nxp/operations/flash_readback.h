// "-readback": the part's flash (or the range asked for) read with the
// read-memory command, except what the boot ROM covers at address 0.
#pragma once

#include "base/result.h"
#include "base/run_options.h"
#include "image/flash_contents.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/flash_operation_plan.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/serial_port.h"

namespace korvane {

// Reads the planned range into `contents`; fails as the read fails.
Result ReadBackFlash(IspLink& link, ChipVariant variant,
                     const ReadBackPlan& plan, FlashContents& contents);

}  // namespace korvane
