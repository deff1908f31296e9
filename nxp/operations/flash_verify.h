// "-verifyonly": the image compared with the part's flash through the
// read-memory command, without erasing or writing anything. The bytes the
// input files supplied are compared, with the vector checksum as a download
// writes it; what the boot ROM covers at address 0 cannot be read and is
// left out (see PlanVerify).
#pragma once

#include "base/result.h"
#include "nxp/isp/isp_exchange.h"
#include "serial/serial_port.h"
#include "nxp/plan/flash_operation_plan.h"

namespace korvane {

// Succeeds when the flash holds the image; FlashDiffers when it does not,
// or the failure of the read.
Result VerifyFlashAgainstImage(IspLink& link, ChipVariant variant,
                               const VerifyPlan& plan);

}  // namespace korvane
