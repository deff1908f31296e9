/*
 * Connects the NXP family to the shared run sequence. It pads the image to whole words and runs
 * the NXP download or flash operation with an EscapeOnConsole passed in. When sync fails on a port
 * that is still there, it prints a hint.
 */
#include "front/nxp_family.h"

#include "base/debug_output.h"
#include "console/escape_abort.h"
#include "image/word_alignment.h"
#include "nxp/operations/lpc_operations.h"
#include "nxp/operations/lpcprog.h"
#include "nxp/operations/sync_hints.h"

namespace korvane {

// NXP gives the options no meaning of its own to warn about, so this prints nothing.
void NxpFamily::WarnAboutOptions(Output& /*out*/, const DownloadOptions& /*options*/) const {}

FileSizeLines NxpFamily::SizeLines() const { return FileSizeLines::Shown; }

Result NxpFamily::PrepareImage(Output& out, Image& image) const {
  out.Printf(2, "Image size : %ld\n", static_cast<long>(image.Length));
  // Aligns to the image's own length; the result is always success, so no image is refused here.
  AlignImage(out, image, image.Length);
  return Result::Success();
}

DownloadEnd NxpFamily::Download(const RunOptions& options, Image& image, SerialPort& port,
                                TargetLines& lines, RunFacts& facts) const {
  Output& out = port.Out();
  EscapeOnConsole escape(port.System());
  const NxpDownloadEnd ended = NxpDownload(options.Download, image, port, lines, facts, &escape);
  // The hint is skipped when the port is gone.
  if (ended.Outcome.Is(Reason::NoSync) && !port.Gone()) {
    // A line that spoilt the reflections is the likelier reason.
    if (port.HalfDuplex() && port.LineFaults() > 0) {
      PrintFullDuplexHint(out);
    } else {
      PrintNoSyncHint(out, options.Lines);
    }
  }
  return {ended.Outcome, ended.ResetStartsCode};
}

Result NxpFamily::Operate(const RunOptions& options, Image& image, SerialPort& port,
                          TargetLines& lines, FlashContents& readback, RunFacts& facts) const {
  Output& out = port.Out();
  EscapeOnConsole escape(port.System());
  const Result result =
      NxpFlashOperation(options.Download, image, port, lines, readback, facts, &escape);
  // Unlike Download, this gives only the general no-sync hint, never the full-duplex one.
  if (result.Is(Reason::NoSync) && !port.Gone()) {
    PrintNoSyncHint(out, options.Lines);
  }
  return result;
}

}  // namespace korvane
