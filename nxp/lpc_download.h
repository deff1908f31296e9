// The state one NXP download carries from step to step.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "front/isp_context.h"
#include "nxp/isp_exchange.h"
#include "nxp/lpc_part_table.h"

namespace korvane {

struct LpcDownload {
  explicit LpcDownload(IspContext& run_context) : context(run_context) {}
  LpcDownload(const LpcDownload&) = delete;
  LpcDownload& operator=(const LpcDownload&) = delete;

  IspContext& context;
  // Shared by every exchange of the download.
  LpcAnswerBuffer answer{};
  // Seconds clock at the synchronisation attempt that was answered.
  std::time_t start_time = 0;
  // The detected row, copied: an image that lies in RAM replaces its sector
  // layout for this run only, never the table.
  LpcPartEntry part{};
  // The one "sector" of a RAM image: from the transfer buffer to the end of RAM.
  std::array<std::uint32_t, 1> ram_sector{};
  // The image's base lies in the part's RAM: written there, never copied to flash.
  bool ram_resident = false;
  // Of a RAM image: the leading bytes that lie below the transfer buffer, in
  // the boot ROM's own RAM. They hold no data and are not sent.
  std::uint64_t ram_skip = 0;
};

// Everything after identification, with DetectedPart set: the vector
// checksum, the RAM layout, the end of a detect-only run, the erase, the
// sector transfer and the start of the new code. Returns 0 or the failure
// value of the step that failed.
int ProgramIdentifiedPart(LpcDownload& download);

}  // namespace korvane
