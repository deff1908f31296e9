#include "serial/target_reset.h"

#include "front/stage_unavailable.h"

namespace korvane {

void ResetTarget(IspContext&, int) { StageUnavailable("ResetTarget"); }

// Nothing is ever held before the reset stage exists.
void ReleaseBootLoaderEnable(IspContext&) {}

}  // namespace korvane
