/*
 * Carries out a sector plan against the boot ROM. Each planned sector is prepared and erased. Each
 * of its blocks is then sent with the write command, as raw bytes on LPC8xx and UU-encoded
 * otherwise, into the RAM buffer, and the sector is prepared again, copied to flash and, if asked,
 * compared. A RAM image skips prepare, erase, copy and compare. The first refused command stops
 * the whole transfer and returns a step failure carrying the boot ROM's result code.
 */
#include "nxp/sector_transfer.h"

#include "base/debug_output.h"
#include "base/status.h"
#include "nxp/compare_range.h"
#include "nxp/isp_commands.h"
#include "nxp/lpc_ram_map.h"
#include "nxp/raw_transfer.h"
#include "nxp/uu_transfer.h"

namespace korvane {

namespace {

// A nonzero result from SendAndVerify counts as the boot ROM accepting the command.
bool Acknowledged(LpcDownload& download, const std::string& command) {
  return SendAndVerify(download.port, command.c_str(), download.answer) != 0;
}

// After the caller's own message: the boot ROM's result code, printed, in
// the step's failure value.
int Refused(LpcDownload& download, int step_base) {
  return NxpStepFailure(step_base, GetAndReportErrorNumber(download.answer.data()));
}

int TransferBlock(LpcDownload& download, const SectorPlan& sector, const BlockPlan& block,
                  std::uint64_t ram_base) {
  const LpcPartEntry& part = download.part;
  // A RAM image goes straight to its own addresses.
  const std::uint64_t write_address =
      download.ram_resident ? download.image.Offset + block.image_offset : ram_base;
  if (!Acknowledged(download, WriteCommand(write_address, block.write_length))) {
    DebugPrintf(1, "Wrong answer on Write-Command\n");
    return Refused(download, kNxpStepWrite);
  }
  DebugPrintf(2, ".");

  const int sent = part.Variant == VariantLpc8xx
                       ? SendRawBlock(download.port, download.image, block.image_offset,
                                      block.write_length)
                       : SendUuEncodedBlock(download.port, download.answer, download.image,
                                            block.image_offset, block.write_length);
  // A send failure is returned as it is; a RAM image stops here, since its bytes are already at
  // their final address and need no copy.
  if (sent != 0 || download.ram_resident) {
    return sent;
  }

  // A successful copy protects the sector again: prepare it once more.
  if (!Acknowledged(download, PrepareCommand(part.Variant, sector.sector, sector.sector))) {
    DebugPrintf(1, "Wrong answer on Prepare-Command (2) (Sector %ld)\n", Decimal(sector.sector));
    return Refused(download, kNxpStepPrepareCopy);
  }
  const std::uint64_t flash_address = download.image.Offset + block.image_offset;
  if (!Acknowledged(download, CopyCommand(flash_address, ram_base, block.copy_size))) {
    DebugPrintf(1, "Wrong answer on Copy-Command\n");
    return Refused(download, kNxpStepCopyCompare);
  }
  if (!download.options.VerifyFlash) {
    return 0;
  }
  // When CompareRangeOf yields no range, the compare is skipped and the block still counts as
  // done.
  const auto compared = CompareRangeOf(flash_address, ram_base, block.copy_size,
                                       BootRomMappedBytes(part.Variant));
  if (compared && !Acknowledged(download, CompareCommand(compared->flash_address,
                                                         compared->ram_address, compared->size))) {
    DebugPrintf(1, "Wrong answer on Compare-Command\n");
    return Refused(download, kNxpStepCopyCompare);
  }
  return 0;
}

int TransferSector(LpcDownload& download, const SectorPlan& sector, std::uint64_t ram_base) {
  const ChipVariant variant = download.part.Variant;
  DebugPrintf(2, "Sector %ld: ", Decimal(sector.sector));
  if (!download.ram_resident) {
    if (!Acknowledged(download, PrepareCommand(variant, sector.sector, sector.sector))) {
      DebugPrintf(1, "Wrong answer on Prepare-Command (1) (Sector %ld)\n", Decimal(sector.sector));
      return Refused(download, kNxpStepPrepare);
    }
    DebugPrintf(2, ".");
    // Sector 0 was erased before the transfer began, and a wipe erased all.
    if (sector.sector != 0 && !download.options.WipeDevice) {
      if (!Acknowledged(download, EraseCommand(variant, sector.sector, sector.sector))) {
        DebugPrintf(1, "Wrong answer on Erase-Command (Sector %ld)\n", Decimal(sector.sector));
        return Refused(download, kNxpStepErase);
      }
      DebugPrintf(2, ".");
    }
  }
  // An all-erased sector's plan has no blocks, so after prepare and erase the loop below sends
  // nothing for it.
  if (sector.all_erased) {
    DebugPrintf(2, "Whole sector contents is 0xFFs, skipping programming.");
  }
  for (std::size_t index = 0; index < sector.blocks.size(); ++index) {
    if (index != 0) {
      DebugPrintf(2, "|");
    }
    if (const int result = TransferBlock(download, sector, sector.blocks[index], ram_base)) {
      return result;
    }
  }
  DebugPrintf(2, "\n");
  return 0;
}

}  // namespace

int TransferSectors(LpcDownload& download, TransferStart start) {
  const auto image_length = static_cast<std::size_t>(download.image.Length);
  const TransferPlan plan = PlanSectorTransfer(std::span(download.image.Bytes).first(image_length),
                                               download.part, start);
  const std::optional<std::uint32_t> ram_base = ReturnValueLpcRamBase(download.part.Variant);
  // A family without a RAM map has no buffer for any block, so this is reported as a table fault
  // before any command is sent.
  if (!ram_base) {
    return kNxpInternalTable;
  }
  for (const SectorPlan& sector : plan.sectors) {
    if (const int result = TransferSector(download, sector, *ram_base)) {
      return result;
    }
  }
  // Checked only after the loop, so every sector that fits has been programmed before the failure
  // is reported.
  if (plan.runs_out_of_sectors) {
    DebugPrintf(1, "Program too large; running out of Flash sectors.\n");
    return kNxpOutOfSectors;
  }
  return 0;
}

}  // namespace korvane
