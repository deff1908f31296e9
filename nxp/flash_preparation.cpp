#include "nxp/flash_preparation.h"

#include <algorithm>
#include <cstdio>

#include "front/debug_output.h"
#include "front/process_exit.h"
#include "front/status.h"
#include "nxp/isp_commands.h"
#include "nxp/lpc_ram_map.h"
#include "nxp/vector_checksum.h"
#include "serial/serial_port.h"

namespace korvane {

namespace {

void PadShortImage(IspContext& context) {
  if (context.ImageLength >= kVectorTableBytes) {
    return;
  }
  DebugPrintf(2, "Warning: image of %lu bytes is shorter than the vector table, padded with 0xFF to %lu bytes\n",
              static_cast<unsigned long>(context.ImageLength),
              static_cast<unsigned long>(kVectorTableBytes));
  if (context.Image.size() < kVectorTableBytes) {
    context.Image.resize(kVectorTableBytes, kErasedByte);
  }
  std::fill(context.Image.begin() + static_cast<std::ptrdiff_t>(context.ImageLength),
            context.Image.begin() + kVectorTableBytes, kErasedByte);
  context.ImageLength = kVectorTableBytes;
}

// Prepare then erase sectors `first` to `last`; both commands must be
// acknowledged with 0.
int PrepareAndErase(LpcDownload& download, std::uint64_t first, std::uint64_t last) {
  const ChipVariant variant = download.part.Variant;
  if (!SendAndVerify(download.context, PrepareCommand(variant, first, last).c_str(),
                     download.answer)) {
    DebugPrintf(1, "Wrong answer on Prepare-Command\n");
    return NxpStepFailure(kNxpStepPrepare, GetAndReportErrorNumber(download.answer.data()));
  }
  if (!SendAndVerify(download.context, EraseCommand(variant, first, last).c_str(),
                     download.answer)) {
    DebugPrintf(1, "Wrong answer on Erase-Command\n");
    return NxpStepFailure(kNxpStepErase, GetAndReportErrorNumber(download.answer.data()));
  }
  return 0;
}

}  // namespace

void PatchImageVectorChecksum(LpcDownload& download) {
  IspContext& context = download.context;
  const auto slot = VectorChecksumSlot(download.part.Variant);
  if (!slot) {
    DebugPrintf(1, "Internal error: wrong chip variant %d (detected device %d)\n",
                static_cast<int>(download.part.Variant), static_cast<int>(context.DetectedPart));
    ExitProcess(kExitInternalTable);
  }
  PadShortImage(context);
  const std::uint32_t checksum =
      PatchVectorChecksum(std::span(context.Image).first<kVectorTableBytes>(), *slot);
  DebugPrintf(3, "Position 0x%02zX patched: ivt_CRC = 0x%08lX\n", *slot,
              static_cast<unsigned long>(checksum));
}

int ApplyRamResidentLayout(LpcDownload& download) {
  const IspContext& context = download.context;
  LpcPartEntry& part = download.part;
  const std::uint64_t ram_start = ReturnValueLpcRamStart(part.Variant);
  const std::uint64_t ram_end = ram_start + std::uint64_t{part.RamKiB} * 1024;
  download.ram_resident = context.ImageOffset >= ram_start && context.ImageOffset < ram_end;
  if (!download.ram_resident) {
    return 0;
  }

  // Every byte lands at its own address, written straight to RAM by the
  // write command. Below the transfer buffer the boot ROM keeps its own
  // variables: an image based at the start of RAM (as Intel HEX images are)
  // may only hold padding there, and the vector checksum written above. The
  // write covers whole groups of UU lines, which must stay within RAM too.
  const std::uint64_t ram_base = ReturnValueLpcRamBase(part.Variant);
  const std::uint64_t skip = context.ImageOffset < ram_base ? ram_base - context.ImageOffset : 0;
  const std::uint64_t below = std::min<std::uint64_t>(skip, context.ImageLength);
  const auto slot = VectorChecksumSlot(part.Variant);
  for (std::uint64_t offset = 0; offset < below; ++offset) {
    const bool checksum_word = !context.DetectOnly && slot && offset >= *slot && offset < *slot + 4;
    if (context.Image[static_cast<std::size_t>(offset)] != kErasedByte && !checksum_word) {
      DebugPrintf(1,
                  "RAM image has data at 0x%08lX, below the boot loader's buffer at 0x%08lX.\n",
                  static_cast<unsigned long>(context.ImageOffset + offset),
                  static_cast<unsigned long>(ram_base));
      return kNxpRamImageOutOfRange;
    }
  }
  const std::uint64_t data_start = context.ImageOffset + skip;
  const std::uint64_t written_end =
      context.ImageLength > skip
          ? data_start + WriteLength(context.ImageLength - skip, part.Variant)
          : data_start;
  if (written_end > ram_end) {
    DebugPrintf(1, "RAM image from 0x%08lX to 0x%08lX runs past the end of RAM at 0x%08lX.\n",
                static_cast<unsigned long>(data_start), static_cast<unsigned long>(written_end),
                static_cast<unsigned long>(ram_end));
    return kNxpRamImageOutOfRange;
  }
  download.ram_skip = skip;
  download.ram_sector[0] =
      static_cast<std::uint32_t>(part.RamKiB * 1024U - (ram_base - ram_start));
  part.SectorCount = 1;
  part.SectorSizes = download.ram_sector;
  part.MaxCopySize = download.ram_sector[0];
  return 0;
}

int EraseBeforeProgramming(LpcDownload& download, TransferStart& start) {
  IspContext& context = download.context;
  const LpcPartEntry& part = download.part;
  if (part.Variant == VariantLpc8xx) {
    // LPC8xx data travels as raw bytes, which may be XON or XOFF.
    DebugPrintf(3, "Switch off XON/XOFF !!!\n");
    ControlXonXoffSerialPort(context, 0);
  }
  DebugPrintf(2,
              "Will start programming at Sector 1 if possible, and conclude with Sector 0 to "
              "ensure that checksum is written last.\n");
  // A RAM image is one "sector" that begins at the transfer buffer.
  start = download.ram_resident ? TransferStart{0, download.ram_skip}
                                : StartOfTransfer(context.ImageLength, part.SectorSizes);

  // A part without flash has no sector to erase; its flash-based images
  // stop at the sector test below.
  const bool has_flash = LpcPartTable[static_cast<std::size_t>(context.DetectedPart)].SectorCount != 0;
  if (has_flash && context.WipeDevice) {
    DebugPrintf(2, "Wiping Device. ");
    if (const int result = PrepareAndErase(download, 0, part.SectorCount - 1U)) {
      return result;
    }
    DebugPrintf(2, "OK \n");
    if (NamesFlashBank(part.Variant)) {
      DebugPrintf(2, "ATTENTION: Only bank A was wiped!!!\n");
    }
  } else if (has_flash) {
    DebugPrintf(2, "Erasing sector 0 first, to invalidate checksum. ");
    if (const int result = PrepareAndErase(download, 0, 0)) {
      return result;
    }
    DebugPrintf(2, "OK \n");
  }

  if (start.sector >= UsableSectorCount(part)) {
    DebugPrintf(1, "Program too large; running out of Flash sectors.\n");
    return kNxpOutOfSectors;
  }
  return 0;
}

}  // namespace korvane
