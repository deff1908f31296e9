// The NXP LPC serial ISP download.
#pragma once

#include "front/isp_context.h"

namespace korvane {

// Synchronises with the boot ROM, identifies the part and (unless detect-only)
// programs the image. Returns 0 or the failure value of the step that failed.
int NxpDownload(IspContext& context);

}  // namespace korvane
