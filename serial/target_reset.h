// Putting the target into its boot loader and back into its own program.
#pragma once

#include "front/isp_context.h"

namespace korvane {

inline constexpr int ProgramMode = 0;  // reset with the boot-loader-enable line asserted
inline constexpr int RunMode = 1;      // reset alone: the target starts its own program

void ResetTarget(IspContext& context, int mode);

// End of a run: releases a boot-loader-enable line still held by "-boothold".
// Does nothing when nothing is held.
void ReleaseBootLoaderEnable(IspContext& context);

}  // namespace korvane
