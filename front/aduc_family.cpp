#include "base/debug_output.h"
#include "front/aduc_family.h"

#include "aduc/aduc_download.h"
#include "aduc/aduc_image.h"

namespace korvane {

void AducFamily::WarnAboutOptions(Output& out, const DownloadOptions& options) const {
  WarnAboutOptionsForAduc(out, options);
}

// An ADuC70xx image's extent is not what is written: its size is said once
// the image is placed.
FileSizeLines AducFamily::SizeLines() const { return FileSizeLines::Hidden; }

Result AducFamily::PrepareImage(Output& out, Image& image) const { return PrepareAducImage(out, image); }

DownloadEnd AducFamily::Download(const RunOptions& options, Image& image, SerialPort& port,
                                 TargetLines& /*lines*/, RunFacts& facts) const {
  // The loader starts the code itself with its run packet.
  return {AnalogDevicesDownload(options.Download, image, port, facts)};
}

Result AducFamily::Operate(const RunOptions& /*options*/, Image& /*image*/, SerialPort& /*port*/,
                           TargetLines& /*lines*/, FlashContents& /*readback*/,
                           RunFacts& /*facts*/) const {
  // The command line refuses every flash operation for ADuC70xx: the
  // loader offers no such command.
  return Result::Failure(Reason::InvalidCommandLine);
}

}  // namespace korvane
