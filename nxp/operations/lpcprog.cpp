// The NXP LPC serial ISP download: contact and identification, then the
// plan, then the wire.
#include "base/debug_output.h"
#include "nxp/operations/lpcprog.h"

#include "nxp/operations/download_executor.h"
#include "nxp/operations/isp_speed_limit.h"
#include "nxp/operations/lpc_synchronise.h"
#include "nxp/operations/serial_number.h"
#include "nxp/plan/download_plan.h"

namespace korvane {

// The unknown-part refusal comes before the speed warning. The plan's notes are printed before its
// refusal is checked, so they appear even when the plan refuses.
Result ProgramIdentifiedPart(LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  download.Part = LpcPartOrUnknown(download.DetectedPart);
  if (const Result known = RefuseUnknownPart(download); known.Failed()) {
    return known;
  }
  WarnAboveIspSpeedLimit(out, download.Part, download.Link.Port.Baud());
  // Everything that can be known before erasing is checked before it.
  const PlannedDownload planned = PlanDownload(download.Part, download.Target, download.Options);
  PrintPlanNotes(out, planned.Notes);
  if (planned.Refusal.Failed()) {
    return planned.Refusal;
  }
  // Set before the plan is carried out; NxpDownload reports it only if CarryOutDownload succeeds.
  download.ResetStartsCode = ResetStartsCode(planned.Plan);
  return CarryOutDownload(planned.Plan, download);
}

// download.Part is only set inside ProgramIdentifiedPart, so the serial-number read looks the part
// up from DetectedPart itself. A failed identification returns with ResetStartsCode false.
NxpDownloadEnd NxpDownload(const DownloadOptions& options, Image& image, SerialPort& port,
                           TargetLines& lines, RunFacts& facts, AbortCheck* abort) {
  LpcDownload download(options, image, port, lines, facts);
  download.Abort = abort;
  if (const Result identified = SynchroniseAndIdentify(download); identified.Failed()) {
    return {identified};
  }
  if (options.ReadSerialNumber) {
    NoteSerialNumberOf(download.Link, LpcPartOrUnknown(download.DetectedPart), facts);
  }
  const Result programmed = ProgramIdentifiedPart(download);
  // A failed download never reports ResetStartsCode, whatever the plan said.
  return {programmed, programmed.Failed() ? false : download.ResetStartsCode};
}

}  // namespace korvane
