/*
 * Prints at output level 1 that the named stage is missing from this build, then exits with
 * kExitStageUnavailable.
 */
#include "front/stage_unavailable.h"

#include "front/debug_output.h"
#include "front/process_exit.h"
#include "front/status.h"

namespace korvane {

void StageUnavailable(const char* stage) {
  DebugPrintf(1, "%s is not available in this build.\n", stage);
  ExitProcess(kExitStageUnavailable);
}

}  // namespace korvane
