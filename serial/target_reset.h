// Putting the target into its boot loader and back into its own program.
#pragma once

#include "front/isp_context.h"

namespace korvane {

inline constexpr int ProgramMode = 0;  // reset with the boot-loader-enable line asserted
inline constexpr int RunMode = 1;      // reset alone: the target starts its own program

// Plays the reset sequence of `mode` on the target's reset and
// boot-loader-enable lines: the host GPIO lines when both GpioResetPin and
// GpioIspPin are given, otherwise with "-control" the serial port's DTR
// (reset) and RTS (boot-loader enable). Does nothing when neither is set.
// A GPIO value file that cannot be opened ends the process with status 1.
void ResetTarget(IspContext& context, int mode);

// End of a run: releases a boot-loader-enable line still held by "-boothold".
// Does nothing when nothing is held.
void ReleaseBootLoaderEnable(IspContext& context);

// Forgets a held boot-loader-enable line and a port found without modem
// lines, so that each test starts afresh. Not used by the program itself.
void ResetTargetLineStateForTesting();

}  // namespace korvane
