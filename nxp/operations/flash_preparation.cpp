#include "nxp/operations/flash_preparation.h"

#include <algorithm>
#include <cstdio>

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/operations/first_erase.h"
#include "nxp/plan/flash_fit.h"
#include "nxp/plan/lpc_ram_map.h"
#include "nxp/plan/vector_checksum.h"
#include "serial/serial_port.h"

namespace korvane {

namespace {

void PadShortImage(Image& image) {
  if (image.Length >= kVectorTableBytes) {
    return;
  }
  DebugPrintf(2, "Warning: image of %lu bytes is shorter than the vector table, padded with 0xFF to %lu bytes\n",
              static_cast<unsigned long>(image.Length),
              static_cast<unsigned long>(kVectorTableBytes));
  if (image.Bytes.size() < kVectorTableBytes) {
    image.Bytes.resize(kVectorTableBytes, kErasedByte);
  }
  std::fill(image.Bytes.begin() + static_cast<std::ptrdiff_t>(image.Length),
            image.Bytes.begin() + kVectorTableBytes, kErasedByte);
  image.Length = kVectorTableBytes;
}

// Prepare then erase sectors `first` to `last`; both commands must be
// acknowledged with 0.
Result PrepareAndErase(LpcDownload& download, std::uint64_t first, std::uint64_t last) {
  const ChipVariant variant = download.Part.Variant;
  if (!SendAndVerify(download.Port, PrepareCommand(variant, first, last).c_str(),
                     download.Answer)) {
    DebugPrintf(1, "Wrong answer on Prepare-Command\n");
    return Result::Refused(Step::Prepare, GetAndReportErrorNumber(download.Answer.data()));
  }
  if (!SendAndVerify(download.Port, EraseCommand(variant, first, last).c_str(),
                     download.Answer)) {
    DebugPrintf(1, "Wrong answer on Erase-Command\n");
    return Result::Refused(Step::Erase, GetAndReportErrorNumber(download.Answer.data()));
  }
  return Result::Success();
}

}  // namespace

Result PatchImageVectorChecksum(LpcDownload& download) {
  const auto slot = VectorChecksumSlot(download.Part.Variant);
  if (!slot) {
    DebugPrintf(1, "Internal error: wrong chip variant %d (detected device %d)\n",
                static_cast<int>(download.Part.Variant), LpcPartRowNumber(download.DetectedPart));
    return Result::Failure(Reason::InternalTable);
  }
  // A flash image that leaves sector 0 alone leaves its vector table and
  // checksum alone (a boot loader's, typically).
  if (download.Target.Offset == UsableFlashOf(download.Part).Base &&
      !WritesSectorZero(download.Target, download.Part, download.RamResident)) {
    return Result::Success();
  }
  PadShortImage(download.Target);
  const std::uint32_t checksum =
      PatchVectorChecksum(std::span(download.Target.Bytes).first<kVectorTableBytes>(), *slot);
  DebugPrintf(3, "Position 0x%02zX patched: ivt_CRC = 0x%08lX\n", *slot,
              static_cast<unsigned long>(checksum));
  return Result::Success();
}

Result ApplyRamResidentLayout(LpcDownload& download) {
  const Image& image = download.Target;
  LpcPartEntry& part = download.Part;
  const std::optional<std::uint32_t> found_start = ReturnValueLpcRamStart(part.Variant);
  if (!found_start) {
    return Result::Failure(Reason::InternalTable);
  }
  const std::uint64_t ram_start = *found_start;
  const std::uint64_t ram_end = ram_start + std::uint64_t{ContiguousRamKiB(part)} * 1024;
  download.RamResident = image.Offset >= ram_start && image.Offset < ram_end;
  if (!download.RamResident) {
    return Result::Success();
  }

  // Every byte lands at its own address, written straight to RAM by the
  // write command. Below the transfer buffer the boot ROM keeps its own
  // variables: an image based at the start of RAM (as Intel HEX images are)
  // may only hold padding there, and the vector checksum written above. The
  // write covers whole groups of UU lines, which must stay within RAM too.
  const std::optional<std::uint32_t> found_base = ReturnValueLpcRamBase(part.Variant);
  if (!found_base) {
    return Result::Failure(Reason::InternalTable);
  }
  const std::uint64_t ram_base = *found_base;
  const std::uint64_t skip = image.Offset < ram_base ? ram_base - image.Offset : 0;
  const std::uint64_t below = std::min<std::uint64_t>(skip, image.Length);
  const auto slot = VectorChecksumSlot(part.Variant);
  for (std::uint64_t offset = 0; offset < below; ++offset) {
    const bool checksum_word =
        !download.Options.DetectOnly && slot && offset >= *slot && offset < *slot + 4;
    if (image.Bytes[static_cast<std::size_t>(offset)] != kErasedByte && !checksum_word) {
      DebugPrintf(1,
                  "RAM image has data at 0x%08lX, below the boot loader's buffer at 0x%08lX.\n",
                  static_cast<unsigned long>(image.Offset + offset),
                  static_cast<unsigned long>(ram_base));
      return Result::Failure(Reason::RamImageOutOfRange);
    }
  }
  const std::uint64_t data_start = image.Offset + skip;
  const std::uint64_t written_end =
      image.Length > skip
          ? data_start + WriteLength(image.Length - skip, part.Variant)
          : data_start;
  if (written_end > ram_end) {
    DebugPrintf(1, "RAM image from 0x%08lX to 0x%08lX runs past the end of RAM at 0x%08lX.\n",
                static_cast<unsigned long>(data_start), static_cast<unsigned long>(written_end),
                static_cast<unsigned long>(ram_end));
    return Result::Failure(Reason::RamImageOutOfRange);
  }
  download.RamSkip = skip;
  download.RamSector[0] =
      static_cast<std::uint32_t>(ContiguousRamKiB(part) * 1024U - (ram_base - ram_start));
  part.SectorCount = 1;
  part.SectorSizes = download.RamSector;
  part.MaxCopySize = download.RamSector[0];
  return Result::Success();
}

Result EraseBeforeProgramming(LpcDownload& download, TransferStart& start) {
  const LpcPartEntry& part = download.Part;
  if (part.Variant == ChipVariant::Lpc8xx) {
    // LPC8xx data travels as raw bytes, which may be XON or XOFF.
    DebugPrintf(3, "Switch off XON/XOFF !!!\n");
    if (ControlXonXoffSerialPort(download.Port, false).Failed()) {
      return Result::Failure(Reason::PortSettings);
    }
  }
  // An image that leaves sector 0 alone has no checksum to write last.
  if (download.RamResident ||
      WritesSectorZero(download.Target, download.Part, download.RamResident)) {
    DebugPrintf(2,
                "Will start programming at Sector 1 if possible, and conclude with Sector 0 to "
                "ensure that checksum is written last.\n");
  }
  // A RAM image is one "sector" that begins at the transfer buffer.
  start = download.RamResident ? TransferStart{0, download.RamSkip}
                                : StartOfTransfer(download.Target.Length, part.SectorSizes);

  // Only a wipe or an image with data in sector 0 erases here (a RAM image
  // leaves the flash alone unless wiped); a flash image was checked against
  // the part's flash before this point.
  const bool has_flash =
      LpcPartOrUnknown(download.DetectedPart).SectorCount != 0;
  if (has_flash && download.Options.WipeDevice) {
    DebugPrintf(2, "Wiping Device. ");
    NoteFirstErase(download);
    if (const Result result = PrepareAndErase(download, 0, part.SectorCount - 1U);
        result.Failed()) {
      return result;
    }
    DebugPrintf(2, "OK \n");
    if (NamesFlashBank(part.Variant)) {
      DebugPrintf(2, "ATTENTION: Only bank A was wiped!!!\n");
    }
  } else if (has_flash && WritesSectorZero(download.Target, download.Part, download.RamResident)) {
    DebugPrintf(2, "Erasing sector 0 first, to invalidate checksum. ");
    NoteFirstErase(download);
    if (const Result result = PrepareAndErase(download, 0, 0); result.Failed()) {
      return result;
    }
    DebugPrintf(2, "OK \n");
  }
  return Result::Success();
}

}  // namespace korvane
