#pragma once

#include "front/isp_context.h"

namespace korvane {

// Owns the run once the command line is parsed: loads and aligns the image,
// opens the port, puts the target into its boot loader, downloads, releases
// the target, runs the terminal on request and closes the port. Every
// failure ends the process inside it, so it returns only 0.
int PerformActions(IspContext& context);

}  // namespace korvane
