// What one NXP session with the boot ROM carries from step to step: the
// options, the link to the boot ROM, the reset lines, the run's facts it
// notes, and the part the identification found. The plan of what to do with
// it is a DownloadPlan.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "base/abort_check.h"
#include "base/run_options.h"
#include "image/image.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/lpc_part_table.h"
#include "record/run_facts.h"
#include "reset/target_reset.h"

namespace korvane {

struct LpcDownload {
  LpcDownload(const DownloadOptions& download_options, Image& download_image,
              SerialPort& serial_port, TargetLines& target_lines, RunFacts& run_facts)
      : Options(download_options),
        Target(download_image),
        Link(serial_port),
        Lines(target_lines),
        Facts(run_facts) {}
  LpcDownload(const LpcDownload&) = delete;
  LpcDownload& operator=(const LpcDownload&) = delete;

  const DownloadOptions& Options;
  Image& Target;       // the image to download
  IspLink Link;        // the port, the shared answer buffer, the echo state
  TargetLines& Lines;  // the target is reset between unanswered synchronisations
  RunFacts& Facts;     // what the session learns and does, for the record
  // Asked between synchronisation attempts whether the user wants to stop;
  // none: nothing stops them.
  AbortCheck* Abort = nullptr;
  // Seconds clock at the synchronisation attempt that was answered.
  std::time_t StartTime = 0;
  // The boot code version "K" answered, as printed; none when unknown.
  std::optional<std::string> BootCode;
  // Row of LpcPartTable the identification found; nullptr: not recognised.
  const LpcPartEntry* DetectedPart = nullptr;
  // The identification words as "J" answered them ("0xA001CA30 / 0x00000022"),
  // for a part that is not recognised.
  std::string PartIdWords;
  // The detected row, or the empty row 0 of an unrecognised part.
  LpcPartEntry Part{};
  // The plan left the new code for a reset of the target to start.
  bool ResetStartsCode = false;
};

}  // namespace korvane
