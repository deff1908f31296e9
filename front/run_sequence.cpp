#include "front/run_sequence.h"

#include "aduc/aduc_download.h"
#include "front/debug_output.h"
#include "front/process_exit.h"
#include "front/status.h"
#include "image/image_dump.h"
#include "image/load_files.h"
#include "nxp/lpcprog.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"
#include "serial/target_reset.h"
#include "serial/terminal.h"

namespace korvane {

namespace {

void LoadAndAlignImage(IspContext& context) {
  if (!context.FileList) {
    DebugPrintf(1, "No input file given: name the image to download on the command line.\n");
    ExitProcess(kExitLoadFailed);
  }
  if (LoadFiles1(context, context.FileList.get()) != 0) {
    ExitProcess(kExitLoadFailed);
  }
  DebugPrintf(2, "Image size : %ld\n", static_cast<long>(context.ImageLength));

  // The boot loaders move whole 32-bit words.
  if (context.ImageLength % 4 != 0) {
    const std::uint64_t aligned = (context.ImageLength + 3) & ~std::uint64_t{3};
    DebugPrintf(2, "Warning:  data not aligned to 32 bits, padded (length was %lX, now %lX)\n",
                static_cast<unsigned long>(context.ImageLength),
                static_cast<unsigned long>(aligned));
    context.ImageLength = aligned;
  }
  if (context.Image.size() < context.ImageLength) {
    context.Image.resize(static_cast<std::size_t>(context.ImageLength), kErasedByte);
  }

  if (debug_level >= 4) {
    DebugPrintf(1, "Dumping image file.\n");
    WriteImageDump(context);
  }
}

int Download(IspContext& context) {
  if (context.TargetFamily == kTargetFamilyAnalogDevices) {
    return AnalogDevicesDownload(context);
  }
  return NxpDownload(context);
}

}  // namespace

int PerformActions(IspContext& context) {
  DebugPrintf(2, "korvane version 1.97\n");

  if (context.ProgramChip) {
    LoadAndAlignImage(context);
  }

  OpenSerialPort(context);
  ResetTarget(context, ProgramMode);
  ClearSerialPortBuffers(context);

  if (context.ProgramChip || context.DetectOnly) {
    const int result = Download(context);
    if (result != 0) {
      CloseSerialPort(context);
      ExitProcess(ExitStatusOfFailure(result));
    }
  }

  if (context.StartAddress == 0 || context.TerminalOnly) {
    ResetTarget(context, RunMode);
  }
  ReleaseBootLoaderEnable(context);

  debug_level = 1;
  Terminal(context);
  CloseSerialPort(context);
  return kExitSuccess;
}

}  // namespace korvane
