#pragma once

#include "front/isp_context.h"

namespace korvane {

// Loads the files of the list (newest first) in command-line order into one
// image. Returns 0, or 55, 61, 62, 63, 69; malformed HEX text ends the
// process with status 1.
int LoadFiles1(IspContext& context, const FileListNode* node);

}  // namespace korvane
