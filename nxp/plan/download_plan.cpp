#include "nxp/plan/download_plan.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <span>

#include "base/text_format.h"
#include "image/file_bytes.h"
#include "nxp/plan/compare_range.h"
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
// flash image that leaves sector 0 of its bank (at `bank_base`) alone
// leaves its vector table and checksum alone (a boot loader's, typically);
// one whose files do not supply the whole table gets no checksum computed
// over bytes nobody supplied (the download refuses it before this;
// -verifyonly compares what it holds). `bank` names a bank other than the
// first in the trace (" of bank B").
Result PatchChecksum(const LpcPartEntry& part, Image& image, Notes& notes, std::uint64_t bank_base,
                     bool& patched, const char* bank = "") {
  patched = false;
  const auto slot = VectorChecksumSlot(part.Variant);
  if (!slot) {
    // Every known row has a family (the table checks it), so only the
    // unknown part, row 0, gets here.
    notes.push_back({1, FormatText("Internal error: wrong chip variant %d (detected device %d)\n",
                                   static_cast<int>(part.Variant), 0)});
    return Result::Failure(Reason::InternalTable);
  }
  if (image.Offset == bank_base &&
      (!HoldsSectorZero(part, image) || !SuppliesVectorTable(part, image, bank_base))) {
    return Result::Success();
  }
  PadShortImage(image, notes);
  const std::uint32_t checksum =
      PatchVectorChecksum(std::span(image.Bytes).first<kVectorTableBytes>(), *slot);
  notes.push_back({3, FormatText("Position 0x%02zX%s patched: ivt_CRC = 0x%08lX\n", *slot, bank,
                                 Hex(checksum))});
  patched = true;
  return Result::Success();
}

// Before anything else: an image that would lock the part out of ISP or
// leave it unbootable is refused.
Result CheckImageSafety(const LpcPartEntry& part, const Image& image, std::uint64_t bank_base,
                        const DownloadOptions& options, Notes& notes) {
  if (const Result word =
          CheckProtectionWord(part, image, bank_base, options.AllowIspLock, notes);
      word.Failed()) {
    return word;
  }
  return CheckVectorTable(part, image, bank_base, notes);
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
  const std::uint64_t ram_end = ram_start + std::uint64_t{part.ContiguousRamKiB} * 1024;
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

// The part's flash in words: "0x1A000000..0x1A07FFFF and 0x1B000000..0x1B07FFFF".
std::string FlashText(const LpcPartEntry& part) {
  std::string text;
  for (const FlashBank& bank : FlashBanksOf(part)) {
    text += FormatText("%s0x%08lX..0x%08lX", text.empty() ? "" : " and ", Hex(bank.Base),
                       Hex(bank.Base + bank.Size - 1));
  }
  return text;
}

Result RefuseOutsideFlash(const LpcPartEntry& part, std::uint64_t first, std::uint64_t last,
                          Notes& notes) {
  return Refuse(notes, Reason::ImageOutsideFlash,
                FormatText("Image at 0x%08lX..0x%08lX lies outside the part's flash at %s "
                           "(linked for another chip or another address?).\n",
                           Hex(first), Hex(last), FlashText(part).c_str()));
}

// Every file byte of a flash image must lie in the flash the download can
// use: `flash`, from the bank's base over the usable sectors.
Result CheckFitsFlash(const LpcPartEntry& part, const FlashRange& flash, const Image& image,
                      Notes& notes) {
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
    return RefuseOutsideFlash(part, first, last, notes);
  }
  if (last >= flash.End) {
    notes.push_back({1, FormatText("Image at 0x%08lX..0x%08lX runs past the part's flash at "
                                   "0x%08lX..0x%08lX.\n",
                                   Hex(first), Hex(last), Hex(flash.Base), Hex(flash.End - 1))});
    return Refuse(notes, Reason::OutOfSectors, "Program too large; running out of Flash sectors.\n");
  }
  return Result::Success();
}

// Bank B of a two-bank part, if the part has one.
std::optional<FlashBank> BankBOf(const LpcPartEntry& part) {
  const std::vector<FlashBank> banks = FlashBanksOf(part);
  if (banks.size() < 2) return std::nullopt;
  return banks[1];
}

// Moves the region of `image` that lies at bank B of a two-bank part into
// `bank_b`, padded to whole words as the first region is; the other region
// (or an empty one at bank A) stays in `image`, with the start address. A
// second region anywhere else lies outside the part's flash.
Result SplitBanks(const LpcPartEntry& part, Image& image, Image& bank_b, Notes& notes) {
  const std::optional<FlashBank> bank = BankBOf(part);
  const std::uint64_t start = image.StartAddress;
  if (image.MoreRegions.empty()) {
    if (!bank || image.Offset != bank->Base || !SpanOfFileBytes(image)) {
      return Result::Success();
    }
    bank_b = std::move(image);
    image = Image{};
    image.Offset = UsableFlashOf(part).Base;
    image.AddressFromFile = true;
  } else {
    Image second = std::move(image.MoreRegions.front());
    image.MoreRegions.clear();
    if (bank && second.Offset == bank->Base) {
      bank_b = std::move(second);
    } else if (bank && image.Offset == bank->Base) {
      bank_b = std::move(image);
      image = std::move(second);
    } else {
      // The region that is not at the flash base is the one outside.
      const Image& outside = image.Offset == UsableFlashOf(part).Base ? second : image;
      const std::optional<FileByteSpan> span = SpanOfFileBytes(outside);
      const std::uint64_t first = outside.Offset + (span ? span->First : 0);
      const std::uint64_t last = outside.Offset + (span ? span->End : 1) - 1;
      return RefuseOutsideFlash(part, first, last, notes);
    }
  }
  image.StartAddress = start;
  image.AddressFromFile = true;
  bank_b.StartAddress = 0;
  const std::uint64_t words = (bank_b.Length + 3) & ~std::uint64_t{3};
  if (bank_b.Bytes.size() < words)
    bank_b.Bytes.resize(static_cast<std::size_t>(words), kErasedByte);
  bank_b.Length = words;
  return Result::Success();
}

// Bank B's part of a two-bank image: its checksum, and its fit in bank B.
Result PrepareBankB(const LpcPartEntry& part, Image& bank_b, Notes& notes, bool& patched) {
  patched = false;
  if (bank_b.Length == 0) return Result::Success();
  const FlashBank bank = *BankBOf(part);
  if (const Result result = PatchChecksum(part, bank_b, notes, bank.Base, patched, " of bank B");
      result.Failed()) {
    return result;
  }
  return CheckFitsFlash(part, {bank.Base, bank.Base + bank.Size}, bank_b, notes);
}

// A flash block goes through the transfer buffer at `buffer`. The copy
// takes CopySize bytes of RAM. A block that ends the image is shorter: the
// write covers the whole copy (0xFF past the image), so that no bytes an
// earlier block left in RAM reach the flash. With `compare_mapped` (the
// bytes the boot ROM maps over the flash) the copy is compared.
void PlanCopyToFlash(BlockStep& step, const Image& image, std::uint32_t buffer,
                     const LpcPartEntry& row, const std::uint32_t* compare_mapped) {
  const BlockPlan& block = step.Block;
  step.WriteAddress = buffer;
  step.WriteLength = std::max(block.WriteLength, WriteLength(block.CopySize, row.Variant));
  step.Copy = true;
  step.FlashAddress = image.Offset + block.ImageOffset;
  if (compare_mapped != nullptr) {
    step.Compare = CompareRangeOf(step.FlashAddress, buffer, block.CopySize, *compare_mapped);
  }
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
    const std::array<std::uint32_t, 1> ram_sector = {row.ContiguousRamKiB * 1024U -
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
        PlanCopyToFlash(block_step, image, *buffer, row, plan.Verify ? &mapped : nullptr);
      }
      step.Blocks.push_back(block_step);
    }
    plan.Sectors.push_back(std::move(step));
  }
  return Result::Success();
}

// Bank B's sectors of a two-bank image, each erased as its turn comes
// (unless wiped) and written before bank A's, whose sector 0 with the
// checksum that makes the download's code valid comes last.
Result PlanBankBSectors(DownloadPlan& plan, Notes& notes) {
  const Image& image = plan.BankB;
  if (image.Length == 0) {
    return Result::Success();
  }
  const LpcPartEntry& row = plan.Part;
  const TransferPlan transfer = PlanFileSectors(
      std::span(image.Bytes).first(static_cast<std::size_t>(image.Length)),
      [&image](std::uint64_t begin, std::uint64_t end) {
        return HoldsFileBytes(image, begin, end);
      },
      row);
  if (transfer.RunsOutOfSectors) {
    return Refuse(notes, Reason::OutOfSectors,
                  "Program too large; running out of Flash sectors.\n");
  }
  const FlashBank bank = *BankBOf(row);
  const std::uint32_t mapped = BootRomMappedBytes(row.Variant);
  std::vector<SectorStep> steps;
  for (const SectorPlan& sector : transfer.Sectors) {
    SectorStep step;
    step.Bank = bank;
    step.Sector = sector.Sector;
    step.Prepare = true;
    step.Erase = plan.Erase != FirstErase::Wipe;
    step.AllErased = sector.AllErased;
    for (const BlockPlan& block : sector.Blocks) {
      BlockStep block_step;
      block_step.Block = block;
      plan.TotalWriteBytes += block.WriteLength;
      PlanCopyToFlash(block_step, image, plan.TransferBuffer, row, plan.Verify ? &mapped : nullptr);
      step.Blocks.push_back(block_step);
    }
    steps.push_back(std::move(step));
  }
  plan.Sectors.insert(plan.Sectors.begin(), std::make_move_iterator(steps.begin()),
                      std::make_move_iterator(steps.end()));
  return Result::Success();
}

// A flash entry below 0x200 on a Cortex-M part: the boot ROM's vectors lie
// over it while the ROM runs (LPC2xxx starts code at any word, and the
// two-bank parts keep their flash elsewhere).
bool GoUnderBootRomOverlay(const DownloadPlan& plan) {
  const ChipVariant variant = plan.Part.Variant;
  return !plan.RamResident && variant != ChipVariant::Lpc2xxx &&
         (plan.StartAddress & ~std::uint64_t{1}) < BootRomMappedBytes(variant);
}

void PlanStart(const DownloadOptions& options, DownloadPlan& plan) {
  const bool two_bank = NamesFlashBank(plan.Part.Variant);
  // "S" sets the boot bank for good: only a flash image names it, and only
  // on a part that has a second bank to choose from. Flashless parts have no
  // such command, and the one-bank parts (LPC1812, LPC4312, ...) have bank A
  // alone.
  plan.SetBootBankA = FlashBanksOf(plan.Part).size() > 1 && !plan.RamResident;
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
      plan.Start = GoUnderBootRomOverlay(plan) ? Launch::GoOrReset : Launch::Go;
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
    planned.Refusal = SplitBanks(part, plan.Target, plan.BankB, planned.Notes);
    if (planned.Refusal.Failed()) {
      return planned;
    }
    PlaceAddresslessImage(part, plan.Target);
    planned.Refusal = CheckImageSafety(part, plan.Target, UsableFlashOf(part).Base, options,
                                       planned.Notes);
    if (planned.Refusal.Failed()) {
      return planned;
    }
    if (plan.BankB.Length != 0) {
      planned.Refusal =
          CheckImageSafety(part, plan.BankB, BankBOf(part)->Base, options, planned.Notes);
      if (planned.Refusal.Failed()) {
        return planned;
      }
    }
    bool patched = false;
    planned.Refusal =
        PatchChecksum(part, plan.Target, planned.Notes, UsableFlashOf(part).Base, patched);
    if (planned.Refusal.Failed()) {
      return planned;
    }
  }
  planned.Refusal = PlanRamLayout(plan.Target, options.DetectOnly, plan, planned.Notes);
  if (planned.Refusal.Failed() || options.DetectOnly) {
    return planned;
  }
  if (plan.RamResident && plan.BankB.Length != 0) {
    // A RAM image is started at once; it takes no flash bank with it.
    const std::optional<FileByteSpan> span = SpanOfFileBytes(plan.BankB);
    planned.Refusal = Refuse(
        planned.Notes, Reason::ImageOutsideFlash,
        FormatText("Image holds data for RAM and for flash bank B (0x%08lX..0x%08lX): download "
                   "them one at a time.\n",
                   Hex(plan.BankB.Offset + span->First), Hex(plan.BankB.Offset + span->End - 1)));
    return planned;
  }
  if (!plan.RamResident) {
    planned.Refusal = CheckFitsFlash(part, UsableFlashOf(part), plan.Target, planned.Notes);
    if (planned.Refusal.Failed()) {
      return planned;
    }
    bool bank_b_patched = false;
    planned.Refusal = PrepareBankB(part, plan.BankB, planned.Notes, bank_b_patched);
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
    plan.WipeBanks = FlashBanksOf(part);
    if (plan.RamResident) plan.WipeBanks.resize(1);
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
  planned.Refusal = PlanBankBSectors(plan, planned.Notes);
  if (planned.Refusal.Failed()) {
    return planned;
  }
  PlanStart(options, plan);
  return planned;
}

PreparedImage PrepareFlashImage(const LpcPartEntry& part, const Image& image) {
  PreparedImage prepared;
  prepared.Target = image;
  prepared.Refusal = SplitBanks(part, prepared.Target, prepared.BankB, prepared.Notes);
  if (prepared.Refusal.Failed()) {
    return prepared;
  }
  PlaceAddresslessImage(part, prepared.Target);
  prepared.Refusal = PatchChecksum(part, prepared.Target, prepared.Notes,
                                   UsableFlashOf(part).Base, prepared.ChecksumPatched);
  if (prepared.Refusal.Failed()) {
    return prepared;
  }
  prepared.Refusal = CheckFitsFlash(part, UsableFlashOf(part), prepared.Target, prepared.Notes);
  if (prepared.Refusal.Failed()) {
    return prepared;
  }
  prepared.WritesSectorZero = HoldsSectorZero(part, prepared.Target);
  prepared.Refusal =
      PrepareBankB(part, prepared.BankB, prepared.Notes, prepared.BankBChecksumPatched);
  return prepared;
}

std::vector<std::string> DescribePlan(const DownloadPlan& plan) {
  std::vector<std::string> lines;
  const Image& image = plan.Target;
  lines.push_back(FormatText("Plan: LPC%s, %s image of %lu bytes at 0x%08lX",
                             plan.Part.Product != nullptr ? plan.Part.Product : "?",
                             plan.RamResident ? "RAM" : "flash", Hex(image.Length),
                             Hex(image.Offset)));
  if (plan.BankB.Length != 0) {
    lines.push_back(FormatText("Plan: and %lu bytes at 0x%08lX in bank B", Hex(plan.BankB.Length),
                               Hex(plan.BankB.Offset)));
  }
  if (plan.DetectOnly) {
    lines.push_back("Plan: identify the part only");
    return lines;
  }
  switch (plan.Erase) {
    case FirstErase::Wipe:
      lines.push_back(FormatText("Plan: erase first: sectors 0 to %u%s", plan.WipeLastSector,
                                 plan.WipeBanks.size() > 1 ? " of banks A and B" : ""));
      break;
    case FirstErase::SectorZero:
      lines.push_back("Plan: erase first: sector 0");
      break;
    case FirstErase::None:
      break;
  }
  for (const SectorStep& sector : plan.Sectors) {
    std::string line =
        FormatText("Plan: %ssector %u:%s%s", sector.Bank.Number != 0 ? "bank B " : "",
                   sector.Sector, sector.Prepare ? " prepare" : "", sector.Erase ? " erase" : "");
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
    case Launch::GoOrReset:
      lines.push_back(FormatText("Plan: start the code at 0x%08lX, by a reset where the reset "
                                 "lines are wired",
                                 Hex(plan.StartAddress)));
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
