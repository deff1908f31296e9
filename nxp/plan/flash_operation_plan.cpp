/*
 * Works out the read-back, verify-only, erase-only and blank-check operations from the part table
 * and the image, with no I/O. Each Plan function returns a PlannedOperation: notes to print in
 * order, a Refusal, and the Plan, which the caller may use only when Refusal has not failed. Bank
 * layout comes from FlashBanksOf, and the boot ROM overlay at the bottom of the address space
 * comes from BootRomMappedBytes. PlanVerify first runs PrepareFlashImage, so the comparison sees
 * the bytes a download would write. It then plans bank A, and bank B when present, through the
 * same per-bank helper, which shares the notes and refusal.
 */
#include "nxp/plan/flash_operation_plan.h"

#include <algorithm>
#include <string>

#include "base/text_format.h"
#include "image/file_bytes.h"
#include "nxp/plan/compare_range.h"
#include "nxp/plan/sector_plan.h"
#include "nxp/plan/vector_checksum.h"

namespace korvane {

namespace {

unsigned long Hex(std::uint64_t value) { return static_cast<unsigned long>(value); }

// Word alignment for reads, for example AlignDown(0x1FE) = 0x1FC and AlignUp(0x201) = 0x204.
std::uint64_t AlignDown(std::uint64_t value) { return value & ~std::uint64_t{3}; }
std::uint64_t AlignUp(std::uint64_t value) { return (value + 3) & ~std::uint64_t{3}; }

template <typename OperationPlan>
PlannedOperation<OperationPlan> Refused(Reason reason, std::string text) {
  PlannedOperation<OperationPlan> planned;
  planned.Notes.push_back({1, std::move(text)});
  planned.Refusal = Result::Failure(reason);
  return planned;
}

std::string BankList(const std::vector<FlashBank>& banks) {
  std::string text;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    // Two banks give, for example, "0x1A000000..0x1A07FFFF and 0x1B000000..0x1B07FFFF".
    text += FormatText("%s0x%08lX..0x%08lX", i == 0 ? "" : " and ", Hex(banks[i].Base),
                       Hex(banks[i].Base + banks[i].Size - 1));
  }
  return text;
}

// Every sector of every bank, in `order` within each bank.
SectorsPlan EverySector(const LpcPartEntry& part, std::vector<FlashBank> banks, bool zero_last) {
  SectorsPlan plan;
  plan.Banks = std::move(banks);
  plan.SectorsPerBank = UsableSectorCount(part);
  const std::uint32_t count = plan.SectorsPerBank;
  for (std::size_t bank = 0; bank < plan.Banks.size(); ++bank) {
    for (std::uint32_t index = 0; index < count; ++index) {
      // With count 4 and zero_last, the order is 1, 2, 3, 0. With count 0 the inner loop never
      // runs, so the modulo never divides by zero.
      const std::uint32_t sector = zero_last ? (index + 1) % count : index;
      SectorCheck check{bank, sector, 0};
      // Only LPC2xxx sector 0 at address 0 is checked by reading from past the boot ROM's overlay
      // instead of from its first byte.
      if (part.Variant == ChipVariant::Lpc2xxx && plan.Banks[bank].Base == 0 && sector == 0) {
        check.ReadFrom = BootRomMappedBytes(ChipVariant::Lpc2xxx);
      }
      plan.Checks.push_back(check);
    }
  }
  return plan;
}

// Every sector of every bank; refused on a part without flash, saying it has
// nothing to `verb`.
PlannedOperation<SectorsPlan> PlanEverySector(const LpcPartEntry& part, const char* verb,
                                              bool zero_last) {
  std::vector<FlashBank> banks = FlashBanksOf(part);
  if (banks.empty()) {
    return Refused<SectorsPlan>(Reason::OutsidePartFlash,
                                FormatText("LPC%s has no flash to %s.\n", part.Product, verb));
  }
  PlannedOperation<SectorsPlan> planned;
  planned.Plan = EverySector(part, std::move(banks), zero_last);
  return planned;
}

}  // namespace

bool VerifyPlan::Compares(std::uint64_t offset) const {
  // The offset is relative to the image. The four checksum bytes count only when the checksum is
  // actually written.
  return HoldsFileBytes(Target, offset, offset + 1) ||
         (ChecksumWritten && offset >= *ChecksumSlot && offset < *ChecksumSlot + 4);
}

PlannedOperation<ReadBackPlan> PlanReadBack(const LpcPartEntry& part, const ReadRange& range) {
  const std::vector<FlashBank> banks = FlashBanksOf(part);
  if (banks.empty()) {
    return Refused<ReadBackPlan>(Reason::OutsidePartFlash,
                                 FormatText("LPC%s has no flash to read.\n", part.Product));
  }
  PlannedOperation<ReadBackPlan> planned;
  ReadBackPlan& plan = planned.Plan;
  // With no range given, the plan reads the whole of the first bank.
  plan.Address = banks.front().Base;
  plan.Length = banks.front().Size;
  if (range.Given) {
    plan.Address = range.Address;
    plan.Length = range.Length;
    const bool inside = std::any_of(banks.begin(), banks.end(), [&](const FlashBank& bank) {
      // The range must lie within a single bank. The check uses subtractions so Address + Length
      // cannot overflow. For example, with a bank of 0..0x7FFF, address 0x7000 and length 0x2000,
      // 0x2000 > 0x1000 and the range is refused.
      return plan.Address >= bank.Base && plan.Address - bank.Base < bank.Size &&
             plan.Length <= bank.Size - (plan.Address - bank.Base);
    });
    if (!inside) {
      return Refused<ReadBackPlan>(
          Reason::OutsidePartFlash,
          FormatText("Read-back range 0x%08lX..0x%08lX lies outside the flash of LPC%s (%s); "
                     "nothing was read.\n",
                     Hex(plan.Address), Hex(plan.Address + plan.Length - 1), part.Product,
                     BankList(banks).c_str()));
    }
  }
  const std::uint64_t overlay = BootRomMappedBytes(part.Variant);
  // Counts the bytes at the start of the range that lie under the overlay. For example, overlay
  // 0x40, address 0x20 and length 0x100 give 0x20 unread bytes.
  plan.UnreadBytes = plan.Address < overlay ? std::min(overlay - plan.Address, plan.Length) : 0;
  return planned;
}

namespace {

// The verify plan of one bank's part of the image (`target`, checksum
// patched); its notes and refusal go to `notes` and `refusal`.
VerifyPlan PlanBankVerify(const LpcPartEntry& part, Image target, bool checksum_patched,
                          std::vector<PlanNote>& notes, Result& refusal) {
  VerifyPlan plan;
  plan.Target = std::move(target);
  const std::optional<FileByteSpan> span = SpanOfFileBytes(plan.Target);
  if (!span) {
    // With no file bytes, the plan is marked Empty and nothing else is filled in or noted.
    plan.Empty = true;
    return plan;
  }
  plan.ChecksumSlot = VectorChecksumSlot(part.Variant);
  plan.ChecksumWritten = plan.ChecksumSlot && checksum_patched;
  plan.Overlay = BootRomMappedBytes(part.Variant);
  plan.First = plan.Target.Offset + span->First;
  plan.End = plan.Target.Offset + span->End;
  // The read skips the overlay. For example, First 0, overlay 0x40 and End 0x1003 give a read from
  // 0x40 to 0x1004.
  plan.ReadBegin = AlignDown(std::max(plan.First, plan.Overlay));
  plan.ReadEnd = AlignUp(plan.End);
  if (plan.First < plan.Overlay) {
    const std::uint64_t hidden_end = std::min(plan.End, plan.Overlay);
    std::uint64_t hidden = 0;
    // Counts, for the note, only the hidden bytes the download would write and a verify would
    // otherwise compare.
    for (std::uint64_t address = plan.First; address < hidden_end; ++address) {
      hidden += plan.Compares(address - plan.Target.Offset) ? 1 : 0;
    }
    notes.push_back(
        {1, FormatText("Not compared: 0x%08lX..0x%08lX (%lu bytes of the image), where the boot "
                       "ROM lies over the flash in ISP mode.\n",
                       Hex(plan.First), Hex(hidden_end - 1), Hex(hidden))});
  }
  // This happens when the whole image lies under the overlay. For example, First 0, End 0x20 and
  // overlay 0x40 give ReadBegin 0x40 and ReadEnd 0x20.
  if (plan.ReadBegin >= plan.ReadEnd) {
    notes.push_back({1,
                     "Nothing to compare: the image lies only where the boot ROM lies "
                     "over the flash.\n"});
    refusal = Result::Failure(Reason::OutsidePartFlash);
  }
  return plan;
}

}  // namespace

PlannedOperation<VerifyPlan> PlanVerify(const LpcPartEntry& part, const Image& image) {
  PlannedOperation<VerifyPlan> planned;
  // The image as a download would write it: placed, checksum patched,
  // checked against the part's flash.
  PreparedImage prepared = PrepareFlashImage(part, image);
  planned.Notes = std::move(prepared.Notes);
  planned.Refusal = prepared.Refusal;
  // A refusal from preparing the image stops the plan before any bank is planned.
  if (planned.Refusal.Failed()) {
    return planned;
  }
  planned.Plan = PlanBankVerify(part, std::move(prepared.Target), prepared.ChecksumPatched,
                                planned.Notes, planned.Refusal);
  // Bank B is planned only when it has bytes and bank A was not refused. Its own refusal is
  // written into the same Refusal.
  if (prepared.BankB.Length != 0 && !planned.Refusal.Failed()) {
    planned.Plan.BankB.push_back(PlanBankVerify(part, std::move(prepared.BankB),
                                                prepared.BankBChecksumPatched, planned.Notes,
                                                planned.Refusal));
  }
  return planned;
}

PlannedOperation<SectorsPlan> PlanEraseOnly(const LpcPartEntry& part) {
  // Erase checks sector 0 last in each bank, while blank check keeps the natural sector order.
  return PlanEverySector(part, "erase", true);
}

PlannedOperation<SectorsPlan> PlanBlankCheck(const LpcPartEntry& part) {
  return PlanEverySector(part, "check", false);
}

}  // namespace korvane
