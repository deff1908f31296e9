// The NXP LPC serial ISP download: contact and identification, flash
// preparation, the sector transfer and the start of the new code.
#include "nxp/lpcprog.h"

#include "nxp/flash_preparation.h"
#include "nxp/lpc_download.h"
#include "nxp/lpc_launch.h"
#include "nxp/lpc_synchronise.h"
#include "nxp/sector_transfer.h"

namespace korvane {

int ProgramIdentifiedPart(LpcDownload& download) {
  const IspContext& context = download.context;
  download.part = LpcPartTable[static_cast<std::size_t>(context.DetectedPart)];

  if (!context.DetectOnly) {
    PatchImageVectorChecksum(download);
  }
  if (const int result = ApplyRamResidentLayout(download)) {
    return result;
  }
  if (context.DetectOnly) {
    return 0;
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

int NxpDownload(IspContext& context) {
  LpcDownload download(context);
  if (const int result = SynchroniseAndIdentify(download)) {
    return result;
  }
  return ProgramIdentifiedPart(download);
}

}  // namespace korvane
