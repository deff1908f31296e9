#include "nxp/lpcprog.h"

#include "front/stage_unavailable.h"

namespace korvane {

int NxpDownload(IspContext&) { StageUnavailable("NxpDownload"); }

}  // namespace korvane
