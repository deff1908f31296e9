#include "image/load_files.h"

#include "front/stage_unavailable.h"

namespace korvane {

int LoadFiles1(IspContext&, const FileListNode*) { StageUnavailable("LoadFiles1"); }

}  // namespace korvane
