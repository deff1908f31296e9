#pragma once

#include "front/isp_context.h"

namespace korvane {

// Loads the files of the list (newest first) in command-line order into one
// image. Returns 0, or 55, 61, 62, 63, 69, or one of kLoadReadError,
// kLoadMalformedRecord, kLoadOutsideImage, kLoadNoInputFile (front/status.h)
// after a level-1 report; malformed HEX text (a missing ':' or a non-hex
// digit) ends the process with status 1.
int LoadFiles1(IspContext& context, const FileListNode* node);

}  // namespace korvane
