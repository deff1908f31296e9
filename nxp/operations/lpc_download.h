// The state one NXP download carries from step to step.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "base/run_options.h"
#include "image/image.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/serial_port.h"
#include "reset/target_reset.h"

namespace korvane {

struct LpcDownload {
  LpcDownload(const DownloadOptions& download_options, Image& download_image,
              SerialPort& serial_port, TargetLines& target_lines)
      : Options(download_options),
        Target(download_image),
        Port(serial_port),
        Lines(target_lines) {}
  LpcDownload(const LpcDownload&) = delete;
  LpcDownload& operator=(const LpcDownload&) = delete;

  const DownloadOptions& Options;
  Image& Target;       // the image to download
  SerialPort& Port;
  TargetLines& Lines;  // the target is reset between unanswered synchronisations
  // Shared by every exchange of the download.
  LpcAnswerBuffer Answer{};
  // Seconds clock at the synchronisation attempt that was answered.
  std::time_t StartTime = 0;
  // Row of LpcPartTable the identification found; nullptr: not recognised.
  const LpcPartEntry* DetectedPart = nullptr;
  // The detected row, copied: an image that lies in RAM replaces its sector
  // layout for this run only, never the table.
  LpcPartEntry Part{};
  // The one "sector" of a RAM image: from the transfer buffer to the end of RAM.
  std::array<std::uint32_t, 1> RamSector{};
  // The image's base lies in the part's RAM: written there, never copied to flash.
  bool RamResident = false;
  // Of a RAM image: the leading bytes that lie below the transfer buffer, in
  // the boot ROM's own RAM. They hold no data and are not sent.
  std::uint64_t RamSkip = 0;
};

}  // namespace korvane
