// The NXP LPC serial ISP download.
#pragma once

#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"
#include "nxp/operations/lpc_download.h"
#include "reset/target_reset.h"
#include "serial/serial_port.h"

namespace korvane {

// Synchronises with the boot ROM, identifies the part and (unless detect-only)
// programs the image. Fails with the step that failed.
Result NxpDownload(const DownloadOptions& options, Image& image, SerialPort& port,
                   TargetLines& lines);

// Everything after identification, with DetectedPart set: the vector
// checksum, the RAM layout, the end of a detect-only run, the erase, the
// sector transfer and the start of the new code. Fails with the step that
// failed.
Result ProgramIdentifiedPart(LpcDownload& download);

}  // namespace korvane
