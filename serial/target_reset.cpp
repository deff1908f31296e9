#include "serial/target_reset.h"

#include "front/stage_unavailable.h"

namespace korvane {

void ResetTarget(IspContext&, int) { StageUnavailable("ResetTarget"); }
void ReleaseBootLoaderEnable(IspContext&) { StageUnavailable("ReleaseBootLoaderEnable"); }

}  // namespace korvane
