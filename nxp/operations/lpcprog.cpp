// The NXP LPC serial ISP download: contact and identification, flash
// preparation, the sector transfer and the start of the new code.
#include "nxp/operations/lpcprog.h"

#include "nxp/plan/flash_fit.h"
#include "nxp/operations/flash_preparation.h"
#include "nxp/operations/isp_speed_limit.h"
#include "nxp/operations/lpc_launch.h"
#include "nxp/operations/lpc_synchronise.h"
#include "nxp/operations/sector_transfer.h"
#include "nxp/isp/stream_mode.h"
#include "process/settings_restore.h"

namespace korvane {

int ProgramIdentifiedPart(LpcDownload& download) {
  const bool detect_only = download.Options.DetectOnly;
  download.Part = LpcPartTable[static_cast<std::size_t>(download.DetectedPart)];
  WarnAboveIspSpeedLimit(download.Part, download.Port.Baud);

  if (!detect_only) {
    PlaceAddresslessImage(download.Target, download.Part);
    if (const int result = PatchImageVectorChecksum(download)) {
      return result;
    }
  }
  if (const int result = ApplyRamResidentLayout(download)) {
    return result;
  }
  if (detect_only) {
    return 0;
  }
  // Everything that can be known before erasing is checked before it.
  if (!download.RamResident) {
    if (const int result = CheckImageFitsFlash(download.Target, download.Part)) {
      return result;
    }
  }

  if (download.Options.Stream) {
    if (const int result = StartStreaming(download.Port, download.Answer, download.Part.Variant)) {
      return result;
    }
  }
  TransferStart start;
  if (const int result = EraseBeforeProgramming(download, start)) {
    return result;
  }
  if (const int result = TransferSectors(download, start)) {
    return result;
  }
  return CompleteAndLaunch(download);
}

int NxpDownload(const DownloadOptions& options, Image& image, SerialPort& port,
                TargetLines& lines) {
  LpcDownload download(options, image, port, lines);
  if (const int result = SynchroniseAndIdentify(download)) {
    return result;
  }
  const int result = ProgramIdentifiedPart(download);
  ForgetInterruptNotice();
  return result;
}

}  // namespace korvane
