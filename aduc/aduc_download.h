// The Analog Devices ADuC70xx serial download loader.
#pragma once

#include "front/isp_context.h"

namespace korvane {

// Synchronises, erases the flash and writes the image. Returns 0; failures
// end the process (status 4 or 255).
int AnalogDevicesDownload(IspContext& context);

}  // namespace korvane
