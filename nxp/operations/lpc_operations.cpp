#include "nxp/operations/lpc_operations.h"

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/operations/blank_check.h"
#include "nxp/operations/erase_only.h"
#include "nxp/operations/flash_readback.h"
#include "nxp/operations/flash_verify.h"
#include "nxp/operations/isp_speed_limit.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/operations/lpc_synchronise.h"
#include "nxp/operations/serial_number.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

Result OperateOnIdentifiedPart(LpcDownload& download, FlashContents& readback) {
  const FlashOperation operation = download.Options.Operation;
  download.Part = LpcPartOrUnknown(download.DetectedPart);
  WarnAboveIspSpeedLimit(download.Part, download.Port.Baud);
  if (operation == FlashOperation::SerialNumber) {
    return PrintSerialNumber(download.Port, download.Answer, download.Part);
  }
  if (download.DetectedPart == nullptr) {
    DebugPrintf(1, "The part is not in korvane's part table: its flash layout is unknown.\n");
    return Result::Failure(Reason::InternalTable);
  }
  if (download.Part.Variant == ChipVariant::Lpc8xx) {
    // LPC8xx data comes as raw bytes, which may be XON or XOFF.
    if (ControlXonXoffSerialPort(download.Port, false).Failed()) {
      return Result::Failure(Reason::PortSettings);
    }
  }
  switch (operation) {
    case FlashOperation::ReadBack:
      return ReadBackFlash(download.Port, download.Answer, download.Part, download.Options.Range,
                           readback);
    case FlashOperation::VerifyOnly:
      return VerifyFlashAgainstImage(download);
    case FlashOperation::EraseOnly:
      return EraseWholeFlash(download.Port, download.Answer, download.Part);
    case FlashOperation::BlankCheck:
      return ReportBlankSectors(download.Port, download.Answer, download.Part);
    case FlashOperation::SerialNumber:
    case FlashOperation::None:
      break;
  }
  return Result::Success();
}

}  // namespace

Result NxpFlashOperation(const DownloadOptions& options, Image& image, SerialPort& port,
                         TargetLines& lines, FlashContents& readback) {
  LpcDownload download(options, image, port, lines);
  if (const Result result = SynchroniseAndIdentify(download); result.Failed()) {
    return result;
  }
  const Result result = OperateOnIdentifiedPart(download, readback);
  ForgetInterruptNotice();
  return result;
}

}  // namespace korvane
