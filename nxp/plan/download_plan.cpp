#include "nxp/plan/download_plan.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/text_format.h"
#include "image/file_bytes.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/image_safety.h"
#include "nxp/plan/lpc_ram_map.h"
#include "nxp/plan/vector_checksum.h"

namespace korvane {

namespace {

using Notes = std::vector<PlanNote>;

unsigned long Hex(std::uint64_t value) { return static_cast<unsigned long>(value); }

// The flash image holds file bytes in sector 0, where the vector table and
// its checksum lie: only then is sector 0 erased, patched and written.
bool HoldsSectorZero(const LpcPartEntry& part, const Image& image) {
  return UsableSectorCount(part) != 0 && HoldsFileBytes(image, 0, part.SectorSizes[0]);
}

// An image built from raw binaries alone names no address (its offset is 0
// and no HEX file set it): it goes to the part's flash base (0, or bank A at
// 0x1A000000 on LPC18xx/43xx).
void PlaceAddresslessImage(const LpcPartEntry& part, Image& image) {
  if (!image.AddressFromFile && image.Offset == 0) {
    image.Offset = UsableFlashOf(part).Base;
  }
}

void PadShortImage(Image& image, Notes& notes) {
  if (image.Length >= kVectorTableBytes) {
    return;
  }
  notes.push_back({2, FormatText("Warning: image of %lu bytes is shorter than the vector table, "
                                 "padded with 0xFF to %lu bytes\n",
                                 Hex(image.Length), Hex(kVectorTableBytes))});
  if (image.Bytes.size() < kVectorTableBytes) {
    image.Bytes.resize(kVectorTableBytes, kErasedByte);
  }
  std::fill(image.Bytes.begin() + static_cast<std::ptrdiff_t>(image.Length),
            image.Bytes.begin() + kVectorTableBytes, kErasedByte);
  image.Length = kVectorTableBytes;
}

// The boot ROM runs user code only when the vector table adds up to 0. A
// flash image that leaves sector 0 alone leaves its vector table and
// checksum alone (a boot loader's, typically); one whose files do not supply
// the whole table gets no checksum computed over bytes nobody supplied (the
// download refuses it before this; -verifyonly compares what it holds).
Result PatchChecksum(const LpcPartEntry& part, Image& image, Notes& notes, bool& patched) {
  patched = false;
  const auto slot = VectorChecksumSlot(part.Variant);
  if (!slot) {
    // Every known row has a family (the table checks it), so only the
    // unknown part, row 0, gets here.
    notes.push_back({1, FormatText("Internal error: wrong chip variant %d (detected device %d)\n",
                                   static_cast<int>(part.Variant), 0)});
    return Result::Failure(Reason::InternalTable);
  }
  if (image.Offset == UsableFlashOf(part).Base &&
      (!HoldsSectorZero(part, image) || !SuppliesVectorTable(part, image))) {
    return Result::Success();
  }
  PadShortImage(image, notes);
  const std::uint32_t checksum =
      PatchVectorChecksum(std::span(image.Bytes).first<kVectorTableBytes>(), *slot);
  notes.push_back({3, FormatText("Position 0x%02zX patched: ivt_CRC = 0x%08lX\n", *slot,
                                 Hex(checksum))});
  patched = true;
  return Result::Success();
}

// Before anything else: an image that would lock the part out of ISP or
// leave it unbootable is refused.
Result CheckImageSafety(const LpcPartEntry& part, const Image& image,
                        const DownloadOptions& options, Notes& notes) {
  if (const Result word = CheckProtectionWord(part, image, options.AllowIspLock, notes);
      word.Failed()) {
    return word;
  }
  return CheckVectorTable(part, image, notes);
}

Result Refuse(Notes& notes, Reason reason, std::string text) {
  notes.push_back({1, std::move(text)});
  return Result::Failure(reason);
}

// An image whose base lies in the part's RAM is written there by the write
// command and never copied to flash. Below the transfer buffer the boot ROM
// keeps its own variables: an image based at the start of RAM (as Intel HEX
// images are) may only hold padding there, and the vector checksum written
// above. The write covers whole groups of UU lines, which must stay within
// RAM too.
Result PlanRamLayout(const Image& image, bool detect_only, DownloadPlan& plan, Notes& notes) {
  const LpcPartEntry& part = plan.Part;
  const std::optional<std::uint32_t> found_start = LpcRamStartOf(part.Variant);
  if (!found_start) {
    return Refuse(notes, Reason::InternalTable,
                  FormatText("Error in ReturnValueLpcRamStart (%d)\n", static_cast<int>(part.Variant)));
  }
  const std::uint64_t ram_start = *found_start;
  const std::uint64_t ram_end = ram_start + std::uint64_t{ContiguousRamKiB(part)} * 1024;
  plan.RamResident = image.Offset >= ram_start && image.Offset < ram_end;
  if (!plan.RamResident) {
    return Result::Success();
  }
  const std::optional<std::uint32_t> found_base = LpcRamBaseOf(part.Variant);
  if (!found_base) {
    return Refuse(notes, Reason::InternalTable,
                  FormatText("Error in ReturnValueLpcRamBase (%d)\n", static_cast<int>(part.Variant)));
  }
  const std::uint64_t ram_base = *found_base;
  const std::uint64_t skip = image.Offset < ram_base ? ram_base - image.Offset : 0;
  const std::uint64_t below = std::min<std::uint64_t>(skip, image.Length);
  const auto slot = VectorChecksumSlot(part.Variant);
  for (std::uint64_t offset = 0; offset < below; ++offset) {
    const bool checksum_word = !detect_only && slot && offset >= *slot && offset < *slot + 4;
    if (image.Bytes[static_cast<std::size_t>(offset)] != kErasedByte && !checksum_word) {
      return Refuse(notes, Reason::RamImageOutOfRange,
                    FormatText("RAM image has data at 0x%08lX, below the boot loader's buffer at "
                               "0x%08lX.\n",
                               Hex(image.Offset + offset), Hex(ram_base)));
    }
  }
  const std::uint64_t data_start = image.Offset + skip;
  const std::uint64_t written_end =
      image.Length > skip ? data_start + WriteLength(image.Length - skip, part.Variant) : data_start;
  if (written_end > ram_end) {
    return Refuse(notes, Reason::RamImageOutOfRange,
                  FormatText("RAM image from 0x%08lX to 0x%08lX runs past the end of RAM at "
                             "0x%08lX.\n",
                             Hex(data_start), Hex(written_end), Hex(ram_end)));
  }
  plan.RamSkip = skip;
  return Result::Success();
}

// Every file byte of a flash image must lie in the flash the download can
// use, from the flash base over the usable sectors.
Result CheckFitsFlash(const LpcPartEntry& part, const Image& image, Notes& notes) {
  const FlashRange flash = UsableFlashOf(part);
  const std::optional<FileByteSpan> span = SpanOfFileBytes(image);
  if (!span) {
    return Result::Success();
  }
  const std::uint64_t first = image.Offset + span->First;
  const std::uint64_t last = image.Offset + span->End - 1;
  if (flash.End == flash.Base) {
    return Refuse(notes, Reason::ImageOutsideFlash,
                  FormatText("Image at 0x%08lX..0x%08lX, but the part has no flash to program.\n",
                             Hex(first), Hex(last)));
  }
  // The sector plan counts from the flash base: an image based elsewhere
  // cannot be laid onto the sectors.
  if (first < flash.Base || first >= flash.End || image.Offset != flash.Base) {
    return Refuse(notes, Reason::ImageOutsideFlash,
                  FormatText("Image at 0x%08lX..0x%08lX lies outside the part's flash at "
                             "0x%08lX..0x%08lX (linked for another chip or another address?).\n",
                             Hex(first), Hex(last), Hex(flash.Base), Hex(flash.End - 1)));
  }
  if (last >= flash.End) {
    notes.push_back({1, FormatText("Image at 0x%08lX..0x%08lX runs past the part's flash at "
                                   "0x%08lX..0x%08lX.\n",
                                   Hex(first), Hex(last), Hex(flash.Base), Hex(flash.End - 1))});
    return Refuse(notes, Reason::OutOfSectors, "Program too large; running out of Flash sectors.\n");
  }
  return Result::Success();
}

// The sectors and blocks in the order they are written; nothing when the
// part has nowhere to put them.
Result PlanSectors(DownloadPlan& plan, Notes& notes) {
  const LpcPartEntry& row = plan.Part;
  const Image& image = plan.Target;
  const auto bytes = std::span(image.Bytes).first(static_cast<std::size_t>(image.Length));
  TransferPlan transfer;
  if (plan.RamResident) {
    // A RAM image is one "sector" from the transfer buffer to the end of RAM.
    const std::uint32_t ram_base = *LpcRamBaseOf(row.Variant);
    const std::uint32_t ram_start = *LpcRamStartOf(row.Variant);
    const std::array<std::uint32_t, 1> ram_sector = {ContiguousRamKiB(row) * 1024U -
                                                     (ram_base - ram_start)};
    LpcPartEntry ram_part = row;
    ram_part.SectorCount = 1;
    ram_part.SectorSizes = ram_sector;
    ram_part.MaxCopySize = ram_sector[0];
    transfer = PlanSectorTransfer(bytes, ram_part, TransferStart{0, plan.RamSkip});
  } else {
    transfer = PlanFileSectors(
        bytes,
        [&image](std::uint64_t begin, std::uint64_t end) {
          return HoldsFileBytes(image, begin, end);
        },
        row);
  }
  const std::optional<std::uint32_t> buffer = LpcTransferBufferOf(row);
  if (!buffer) {
    return Refuse(notes, Reason::InternalTable,
                  FormatText("Error in ReturnValueLpcRamBase (%d)\n", static_cast<int>(row.Variant)));
  }
  if (transfer.RunsOutOfSectors) {
    return Refuse(notes, Reason::OutOfSectors, "Program too large; running out of Flash sectors.\n");
  }
  plan.TransferBuffer = *buffer;
  const std::uint32_t mapped = BootRomMappedBytes(row.Variant);
  for (const SectorPlan& sector : transfer.Sectors) {
    SectorStep step;
    step.Sector = sector.Sector;
    step.Prepare = !plan.RamResident;
    // Sector 0 was erased before the transfer began, and a wipe erased all.
    step.Erase = !plan.RamResident && sector.Sector != 0 && plan.Erase != FirstErase::Wipe;
    step.AllErased = sector.AllErased;
    for (const BlockPlan& block : sector.Blocks) {
      BlockStep block_step;
      block_step.Block = block;
      plan.TotalWriteBytes += block.WriteLength;
      if (plan.RamResident) {
        // A RAM image goes straight to its own addresses.
        block_step.WriteAddress = image.Offset + block.ImageOffset;
        block_step.WriteLength = block.WriteLength;
      } else {
        // The copy takes CopySize bytes of RAM. A block that ends the image
        // is shorter: the write covers the whole copy (0xFF past the image),
        // so that no bytes an earlier block left in RAM reach the flash.
        block_step.WriteAddress = *buffer;
        block_step.WriteLength =
            std::max(block.WriteLength, WriteLength(block.CopySize, row.Variant));
        block_step.Copy = true;
        block_step.FlashAddress = image.Offset + block.ImageOffset;
        if (plan.Verify) {
          block_step.Compare =
              CompareRangeOf(block_step.FlashAddress, *buffer, block.CopySize, mapped);
        }
      }
      step.Blocks.push_back(block_step);
    }
    plan.Sectors.push_back(std::move(step));
  }
  return Result::Success();
}

void PlanStart(const DownloadOptions& options, DownloadPlan& plan) {
  const bool two_bank = NamesFlashBank(plan.Part.Variant);
  // "S" sets the boot bank for good, and a flashless part has no such
  // command: only a flash image, which wrote bank A, names it.
  plan.SetBootBankA = two_bank && !plan.RamResident;
  plan.StartAddress = plan.Target.StartAddress;
  if (options.NoStart) {
    plan.Start = Launch::NotStarted;
  } else if (!plan.RamResident && !plan.WritesSectorZero && plan.StartAddress == 0) {
    // Started at 0, an image that left sector 0 alone would run whatever
    // the sector holds (a boot loader, or old code).
    plan.Start = Launch::LeftForReset;
  } else if (two_bank && plan.StartAddress == 0) {
    // The two-bank boot ROM's go command takes a flash or RAM address, and
    // 0 is neither there (flash bank A is at 0x1A000000).
    plan.Start = Launch::ResetStarts;
  } else {
    if (plan.Part.Variant == ChipVariant::Lpc8xx && !plan.RamResident) {
      // The LPC8xx ROM starts flash code from its vector table at 0.
      plan.StartAddress = 0;
    }
    if (GoTakesAddress(plan.StartAddress)) {
      plan.Start = Launch::Go;
    } else {
      plan.Start = plan.RamResident ? Launch::EntryUnreachable : Launch::ResetForEntry;
    }
  }
}

}  // namespace

PlannedDownload PlanDownload(const LpcPartEntry& part, const Image& image,
                             const DownloadOptions& options) {
  PlannedDownload planned;
  DownloadPlan& plan = planned.Plan;
  plan.Part = part;
  plan.Target = image;
  plan.DetectOnly = options.DetectOnly;
  if (!options.DetectOnly) {
    PlaceAddresslessImage(part, plan.Target);
    planned.Refusal = CheckImageSafety(part, plan.Target, options, planned.Notes);
    if (planned.Refusal.Failed()) {
      return planned;
    }
    bool patched = false;
    planned.Refusal = PatchChecksum(part, plan.Target, planned.Notes, patched);
    if (planned.Refusal.Failed()) {
      return planned;
    }
  }
  planned.Refusal = PlanRamLayout(plan.Target, options.DetectOnly, plan, planned.Notes);
  if (planned.Refusal.Failed() || options.DetectOnly) {
    return planned;
  }
  if (!plan.RamResident) {
    planned.Refusal = CheckFitsFlash(part, plan.Target, planned.Notes);
    if (planned.Refusal.Failed()) {
      return planned;
    }
  }

  plan.Stream = options.Stream;
  plan.RawData = part.Variant == ChipVariant::Lpc8xx;
  plan.Verify = options.VerifyFlash;
  plan.WritesSectorZero = !plan.RamResident && HoldsSectorZero(part, plan.Target);
  plan.SectorZeroLast = plan.RamResident || plan.WritesSectorZero;
  // Only a wipe or an image with data in sector 0 erases first (a RAM image
  // leaves the flash alone unless wiped).
  const bool has_flash = part.SectorCount != 0;
  if (has_flash && options.WipeDevice) {
    plan.Erase = FirstErase::Wipe;
    // A RAM image counts as one sector here.
    plan.WipeLastSector = plan.RamResident ? 0 : part.SectorCount - 1U;
    plan.WipesBankAOnly = NamesFlashBank(part.Variant);
  } else if (has_flash && plan.WritesSectorZero) {
    plan.Erase = FirstErase::SectorZero;
  }
  plan.Interrupted = options.WipeDevice || plan.WritesSectorZero
                         ? InterruptedLeaves::NoValidCode
                         : InterruptedLeaves::IncompleteSectors;

  planned.Refusal = PlanSectors(plan, planned.Notes);
  if (planned.Refusal.Failed()) {
    return planned;
  }
  PlanStart(options, plan);
  return planned;
}

PreparedImage PrepareFlashImage(const LpcPartEntry& part, const Image& image) {
  PreparedImage prepared;
  prepared.Target = image;
  PlaceAddresslessImage(part, prepared.Target);
  prepared.Refusal =
      PatchChecksum(part, prepared.Target, prepared.Notes, prepared.ChecksumPatched);
  if (prepared.Refusal.Failed()) {
    return prepared;
  }
  prepared.Refusal = CheckFitsFlash(part, prepared.Target, prepared.Notes);
  prepared.WritesSectorZero = HoldsSectorZero(part, prepared.Target);
  return prepared;
}

std::vector<std::string> DescribePlan(const DownloadPlan& plan) {
  std::vector<std::string> lines;
  const Image& image = plan.Target;
  lines.push_back(FormatText("Plan: LPC%s, %s image of %lu bytes at 0x%08lX",
                             plan.Part.Product != nullptr ? plan.Part.Product : "?",
                             plan.RamResident ? "RAM" : "flash", Hex(image.Length),
                             Hex(image.Offset)));
  if (plan.DetectOnly) {
    lines.push_back("Plan: identify the part only");
    return lines;
  }
  switch (plan.Erase) {
    case FirstErase::Wipe:
      lines.push_back(FormatText("Plan: erase first: sectors 0 to %u%s", plan.WipeLastSector,
                                 plan.WipesBankAOnly ? " of bank A" : ""));
      break;
    case FirstErase::SectorZero:
      lines.push_back("Plan: erase first: sector 0");
      break;
    case FirstErase::None:
      break;
  }
  for (const SectorStep& sector : plan.Sectors) {
    std::string line = FormatText("Plan: sector %u:%s%s", sector.Sector,
                                  sector.Prepare ? " prepare" : "", sector.Erase ? " erase" : "");
    if (sector.AllErased) {
      line += " (all 0xFF, nothing written)";
    }
    for (const BlockStep& block : sector.Blocks) {
      line += FormatText(" | W %lu %lu", Hex(block.WriteAddress), Hex(block.WriteLength));
      if (block.Copy) {
        line += FormatText(", C %lu %lu %lu", Hex(block.FlashAddress), Hex(block.WriteAddress),
                           Hex(block.Block.CopySize));
      }
      if (block.Compare) {
        line += FormatText(", M %lu %lu %lu", Hex(block.Compare->FlashAddress),
                           Hex(block.Compare->RamAddress), Hex(block.Compare->Size));
      }
    }
    lines.push_back(std::move(line));
  }
  if (plan.SetBootBankA) {
    lines.push_back("Plan: boot bank A");
  }
  switch (plan.Start) {
    case Launch::Go:
      lines.push_back(FormatText("Plan: start the code at 0x%08lX", Hex(plan.StartAddress)));
      break;
    case Launch::NotStarted:
      lines.push_back("Plan: do not start the code");
      break;
    case Launch::LeftForReset:
    case Launch::ResetStarts:
    case Launch::ResetForEntry:
      lines.push_back("Plan: a reset starts the code");
      break;
    case Launch::EntryUnreachable:
      lines.push_back(FormatText("Plan: the entry 0x%08lX cannot be started",
                                 Hex(plan.StartAddress)));
      break;
  }
  return lines;
}

}  // namespace korvane
