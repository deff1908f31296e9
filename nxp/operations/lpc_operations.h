// The flash operations that stand alone instead of a download: read back,
// verify only, erase only, blank check and serial number. Each synchronises
// and identifies the part as a download does, then does its one thing.
#pragma once

#include "base/abort_check.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/flash_contents.h"
#include "image/image.h"
#include "record/run_facts.h"
#include "reset/target_reset.h"
#include "serial/serial_port.h"

namespace korvane {

// Carries out `options.Operation`. `image` is the image to verify against
// (-verifyonly); `readback` receives what -readback read; `abort` is asked
// between synchronisation attempts (none: never). Fails with the
// step that failed.
Result NxpFlashOperation(const DownloadOptions& options, Image& image, SerialPort& port,
                         TargetLines& lines, FlashContents& readback, RunFacts& facts,
                         AbortCheck* abort = nullptr);

}  // namespace korvane
