#include "aduc/aduc_download.h"

#include "front/stage_unavailable.h"

namespace korvane {

int AnalogDevicesDownload(IspContext&) { StageUnavailable("AnalogDevicesDownload"); }

}  // namespace korvane
