/*
 * Runs a flash operation that stands alone. NxpFlashOperation builds an LpcDownload and
 * synchronises and identifies the part. OperateOnIdentifiedPart then warns about the port speed,
 * deals with the serial number, refuses an unknown part and plans the operation. Only after the
 * plan is accepted does it switch off LPC8xx flow control and carry the operation out, so a
 * refused plan sends no command of the operation to the part.
 */
#include "nxp/operations/lpc_operations.h"

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/operations/blank_check.h"
#include "nxp/operations/download_executor.h"
#include "nxp/operations/erase_only.h"
#include "nxp/operations/flash_readback.h"
#include "nxp/operations/flash_verify.h"
#include "nxp/operations/isp_speed_limit.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/operations/lpc_synchronise.h"
#include "nxp/operations/serial_number.h"

namespace korvane {

namespace {

// Prints the plan's notes; true when the plan refuses the operation.
template <typename Planned>
bool Refused(Output& out, const Planned& planned) {
  // Notes print for accepted plans as well; only Refusal decides.
  PrintPlanNotes(out, planned.Notes);
  return planned.Refusal.Failed();
}

Result OperateOnIdentifiedPart(LpcDownload& download, FlashContents& readback) {
  Output& out = download.Link.Port.Out();
  const FlashOperation operation = download.Options.Operation;
  // Filled before anything reads it, so the speed warning and the serial number still get a row
  // for a part that was not recognised.
  download.Part = LpcPartOrUnknown(download.DetectedPart);
  const LpcPartEntry& part = download.Part;
  IspLink& link = download.Link;
  WarnAboveIspSpeedLimit(out, part, link.Port.Baud());
  // The serial-number operation returns before RefuseUnknownPart, so it runs on an unknown part
  // too. With ReadSerialNumber the number is only noted in the run's facts before the main
  // operation.
  if (operation == FlashOperation::SerialNumber) {
    return PrintSerialNumber(link, part, download.Facts);
  }
  if (download.Options.ReadSerialNumber) {
    NoteSerialNumberOf(link, part, download.Facts);
  }
  if (const Result known = RefuseUnknownPart(download); known.Failed()) {
    return known;
  }
  // Every check of the part and the command line comes before the first
  // command of the operation.
  std::optional<PlannedOperation<ReadBackPlan>> read_back;
  // Each plan sits in an optional. The second switch dereferences only the one that the first
  // switch filled for the same operation.
  std::optional<PlannedOperation<VerifyPlan>> verify;
  std::optional<PlannedOperation<SectorsPlan>> sectors;
  switch (operation) {
    case FlashOperation::ReadBack:
      read_back = PlanReadBack(part, download.Options.Range);
      if (Refused(out, *read_back)) return read_back->Refusal;
      break;
    case FlashOperation::VerifyOnly:
      verify = PlanVerify(part, download.Target);
      if (Refused(out, *verify)) return verify->Refusal;
      break;
    case FlashOperation::EraseOnly:
      sectors = PlanEraseOnly(part);
      if (Refused(out, *sectors)) return sectors->Refusal;
      break;
    case FlashOperation::BlankCheck:
      sectors = PlanBlankCheck(part);
      if (Refused(out, *sectors)) return sectors->Refusal;
      break;
    case FlashOperation::SerialNumber:
    case FlashOperation::None:
      return Result::Success();
  }
  // This happens only after planning succeeded, so a refused plan leaves the port's flow control
  // as it was.
  if (part.Variant == ChipVariant::Lpc8xx) {
    // LPC8xx data comes as raw bytes, which may be XON or XOFF.
    if (link.Port.SetSoftwareFlowControl(false).Failed()) {
      return Result::Failure(Reason::PortSettings);
    }
  }
  switch (operation) {
    case FlashOperation::ReadBack:
      return ReadBackFlash(link, part.Variant, read_back->Plan, readback);
    case FlashOperation::VerifyOnly:
      return VerifyFlashAgainstImage(link, part.Variant, verify->Plan);
    case FlashOperation::EraseOnly:
      return EraseWholeFlash(link, part, sectors->Plan, download.Facts);
    case FlashOperation::BlankCheck:
      return ReportBlankSectors(link, part, sectors->Plan);
    case FlashOperation::SerialNumber:
    case FlashOperation::None:
      break;
  }
  return Result::Success();
}

}  // namespace

Result NxpFlashOperation(const DownloadOptions& options, Image& image, SerialPort& port,
                         TargetLines& lines, FlashContents& readback, RunFacts& facts,
                         AbortCheck* abort) {
  LpcDownload download(options, image, port, lines, facts);
  download.Abort = abort;
  // A failed synchronisation or identification returns before any operation, and readback is left
  // unwritten.
  if (const Result result = SynchroniseAndIdentify(download); result.Failed()) {
    return result;
  }
  return OperateOnIdentifiedPart(download, readback);
}

}  // namespace korvane
