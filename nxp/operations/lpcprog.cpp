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

Result ProgramIdentifiedPart(LpcDownload& download) {
  const bool detect_only = download.Options.DetectOnly;
  download.Part = LpcPartOrUnknown(download.DetectedPart);
  WarnAboveIspSpeedLimit(download.Part, download.Port.Baud);

  if (!detect_only) {
    PlaceAddresslessImage(download.Target, download.Part);
    if (const Result result = PatchImageVectorChecksum(download); result.Failed()) {
      return result;
    }
  }
  if (const Result result = ApplyRamResidentLayout(download); result.Failed()) {
    return result;
  }
  if (detect_only) {
    return Result::Success();
  }
  // Everything that can be known before erasing is checked before it.
  if (!download.RamResident) {
    if (const Result result = CheckImageFitsFlash(download.Target, download.Part);
        result.Failed()) {
      return result;
    }
  }

  if (download.Options.Stream) {
    if (const Result result = StartStreaming(download.Port, download.Answer, download.Part.Variant);
        result.Failed()) {
      return result;
    }
  }
  TransferStart start;
  if (const Result result = EraseBeforeProgramming(download, start); result.Failed()) {
    return result;
  }
  if (const Result result = TransferSectors(download, start); result.Failed()) {
    return result;
  }
  return CompleteAndLaunch(download);
}

Result NxpDownload(const DownloadOptions& options, Image& image, SerialPort& port,
                   TargetLines& lines) {
  LpcDownload download(options, image, port, lines);
  if (const Result result = SynchroniseAndIdentify(download); result.Failed()) {
    return result;
  }
  const Result result = ProgramIdentifiedPart(download);
  ForgetInterruptNotice();
  return result;
}

}  // namespace korvane
