// The NXP LPC serial ISP download.
#pragma once

#include "base/abort_check.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"
#include "nxp/operations/lpc_download.h"
#include "record/run_facts.h"
#include "reset/target_reset.h"
#include "serial/serial_port.h"

namespace korvane {

// How an NXP download ended: its result and, after a download that
// succeeded, whether the plan left the new code for a reset to start (the
// go command cannot take its entry).
struct NxpDownloadEnd {
  Result Outcome;
  bool ResetStartsCode = false;
};

// Synchronises with the boot ROM, identifies the part and (unless detect-only)
// plans the download and carries the plan out.
// `abort` is asked between synchronisation attempts (none: never).
NxpDownloadEnd NxpDownload(const DownloadOptions& options, Image& image, SerialPort& port,
                           TargetLines& lines, RunFacts& facts, AbortCheck* abort = nullptr);

// Everything after identification, with DetectedPart set: the plan (every
// refusal before anything is erased; download.ResetStartsCode as the plan
// says), then the erase, the sector transfer and the start of the new code.
Result ProgramIdentifiedPart(LpcDownload& download);

}  // namespace korvane
