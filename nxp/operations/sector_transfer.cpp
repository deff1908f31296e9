/*
 * Writes the image into the part. TransferSectors plans the sectors, gets the boot ROM's RAM
 * buffer address and sums the planned write lengths for a progress line. It then hands each sector
 * to TransferSector, which prepares and erases a flash sector and passes each block to
 * TransferBlock. TransferBlock writes the block into RAM by raw, streamed or uuencoded transfer.
 * For flash it then prepares again, copies and, with VerifyFlash, compares the part of the copy
 * not hidden by the boot ROM's mapping. All three share the download's port, answer buffer and
 * options; the first failure ends the whole transfer.
 */
#include "nxp/operations/sector_transfer.h"

#include <algorithm>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "base/result.h"
#include "image/file_bytes.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/isp/raw_transfer.h"
#include "nxp/isp/uu_stream.h"
#include "nxp/isp/uu_transfer.h"
#include "nxp/operations/first_erase.h"
#include "nxp/plan/compare_range.h"
#include "nxp/plan/lpc_ram_map.h"

namespace korvane {

namespace {

// The boot ROM's reply stays in download.Answer, where Refused and ExplainRefusedLowBufferWrite
// read it, so nothing else may be sent in between.
bool Acknowledged(LpcDownload& download, const std::string& command) {
  return SendAndVerify(download.Port, command.c_str(), download.Answer);
}

// After the caller's own message: the boot ROM's result code, printed, in
// the step's refusal.
Result Refused(LpcDownload& download, Step step) {
  // Reads the result code from whatever reply is still in the answer buffer, so it has to follow
  // the failed exchange directly.
  return Result::Refused(step, GetAndReportErrorNumber(download.Answer.data()));
}

Result TransferBlock(LpcDownload& download, const SectorPlan& sector, const BlockPlan& block,
                     std::uint64_t ram_base) {
  const LpcPartEntry& part = download.Part;
  // A RAM image goes straight to its own addresses.
  const std::uint64_t write_address =
      download.RamResident ? download.Target.Offset + block.ImageOffset : ram_base;
  // The copy takes CopySize bytes of RAM. A block that ends the image is
  // shorter: the write covers the whole copy (0xFF past the image), so that
  // no bytes an earlier block left in RAM reach the flash.
  const std::uint64_t write_length =
      download.RamResident
          ? block.WriteLength
          : std::max(block.WriteLength, WriteLength(block.CopySize, part.Variant));
  // The explanation of a refused low-buffer write only applies to the RAM buffer; a RAM image is
  // written to its own addresses.
  if (!Acknowledged(download, WriteCommand(write_address, write_length))) {
    DebugPrintf(1, "Wrong answer on Write-Command\n");
    if (!download.RamResident) {
      ExplainRefusedLowBufferWrite(part, download.Answer.data());
    }
    return Refused(download, Step::Write);
  }
  DebugPrintf(2, ".");

  // LPC8xx parts take raw binary. Other parts take uuencoded data: streamed with the write address
  // when the echo is off, or block by block with the echo on.
  const Result sent =
      part.Variant == ChipVariant::Lpc8xx
          ? SendRawBlock(download.Port, download.Target, block.ImageOffset, write_length)
      : download.Port.EchoOff ? StreamUuBlock(download.Port, download.Answer, download.Target,
                                              block.ImageOffset, write_length, write_address)
                              : SendUuEncodedBlock(download.Port, download.Answer, download.Target,
                                                   block.ImageOffset, write_length);
  // A RAM image is finished once written: it is not prepared, copied or compared.
  if (sent.Failed() || download.RamResident) {
    return sent;
  }

  // A successful copy protects the sector again: prepare it once more.
  if (!Acknowledged(download, PrepareCommand(part.Variant, sector.Sector, sector.Sector))) {
    DebugPrintf(1, "Wrong answer on Prepare-Command (2) (Sector %ld)\n", Decimal(sector.Sector));
    return Refused(download, Step::PrepareCopy);
  }
  const std::uint64_t flash_address = download.Target.Offset + block.ImageOffset;
  // The copy moves CopySize bytes from the RAM buffer to the block's flash address, the image
  // offset plus the target's base offset, not the possibly longer write length.
  if (!Acknowledged(download, CopyCommand(flash_address, ram_base, block.CopySize))) {
    DebugPrintf(1, "Wrong answer on Copy-Command\n");
    return Refused(download, Step::CopyCompare);
  }
  if (!download.Options.VerifyFlash) {
    return Result::Success();
  }
  // When the whole copy lies under the boot ROM's mapping, CompareRangeOf gives nothing, no
  // compare is sent and the block succeeds.
  const auto compared = CompareRangeOf(flash_address, ram_base, block.CopySize,
                                       BootRomMappedBytes(part.Variant));
  if (compared && !Acknowledged(download, CompareCommand(compared->FlashAddress,
                                                         compared->RamAddress, compared->Size))) {
    DebugPrintf(1, "Wrong answer on Compare-Command\n");
    return Refused(download, Step::CopyCompare);
  }
  return Result::Success();
}

Result TransferSector(LpcDownload& download, const SectorPlan& sector, std::uint64_t ram_base,
                      ProgressLine& progress) {
  const ChipVariant variant = download.Part.Variant;
  DebugPrintf(2, "Sector %ld: ", Decimal(sector.Sector));
  // Prepare and erase are only for flash; a RAM image goes straight to its blocks.
  if (!download.RamResident) {
    if (!Acknowledged(download, PrepareCommand(variant, sector.Sector, sector.Sector))) {
      DebugPrintf(1, "Wrong answer on Prepare-Command (1) (Sector %ld)\n", Decimal(sector.Sector));
      return Refused(download, Step::Prepare);
    }
    DebugPrintf(2, ".");
    // Sector 0 was erased before the transfer began, and a wipe erased all.
    if (sector.Sector != 0 && !download.Options.WipeDevice) {
      // Called before every erase command sent here.
      NoteFirstErase(download);
      if (!Acknowledged(download, EraseCommand(variant, sector.Sector, sector.Sector))) {
        DebugPrintf(1, "Wrong answer on Erase-Command (Sector %ld)\n", Decimal(sector.Sector));
        return Refused(download, Step::Erase);
      }
      DebugPrintf(2, ".");
    }
  }
  if (sector.AllErased) {
    DebugPrintf(2, "Whole sector contents is 0xFFs, skipping programming.");
  }
  for (std::size_t index = 0; index < sector.Blocks.size(); ++index) {
    if (index != 0) {
      DebugPrintf(2, "|");
    }
    if (const Result result = TransferBlock(download, sector, sector.Blocks[index], ram_base);
        result.Failed()) {
      return result;
    }
    // The planned WriteLength, not the padded length actually written, so the progress adds up to
    // the total summed in TransferSectors.
    progress.Advance(sector.Blocks[index].WriteLength);
  }
  DebugPrintf(2, "\n");
  return Result::Success();
}

}  // namespace

Result TransferSectors(LpcDownload& download, TransferStart start) {
  const Image& image = download.Target;
  // Planning sees only the first image.Length bytes of the image buffer.
  const auto bytes = std::span(image.Bytes).first(static_cast<std::size_t>(image.Length));
  // A RAM image is one "sector" from its start; a flash image touches only
  // the sectors that hold bytes of its files.
  const TransferPlan plan =
      download.RamResident
          ? PlanSectorTransfer(bytes, download.Part, start)
          : PlanFileSectors(
                bytes,
                [&image](std::uint64_t begin, std::uint64_t end) {
                  return HoldsFileBytes(image, begin, end);
                },
                download.Part);
  // A part without a known transfer buffer fails before any byte is sent.
  const std::optional<std::uint32_t> ram_base = ReturnValueLpcTransferBuffer(download.Part);
  if (!ram_base) {
    return Result::Failure(Reason::InternalTable);
  }
  std::uint64_t total = 0;
  for (const SectorPlan& sector : plan.Sectors) {
    for (const BlockPlan& block : sector.Blocks) total += block.WriteLength;
  }
  ProgressLine progress(download.Options.VerifyFlash ? "Writing and verifying" : "Writing",
                        total);
  for (const SectorPlan& sector : plan.Sectors) {
    if (const Result result = TransferSector(download, sector, *ram_base, progress);
        result.Failed()) {
      return result;
    }
  }
  progress.Finish();
  // Checked only after every planned sector is written, so the sectors that fit are programmed
  // before the overflow is reported.
  if (plan.RunsOutOfSectors) {
    DebugPrintf(1, "Program too large; running out of Flash sectors.\n");
    return Result::Failure(Reason::OutOfSectors);
  }
  return Result::Success();
}

}  // namespace korvane
