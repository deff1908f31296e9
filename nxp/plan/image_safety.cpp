/*
 * Checks a flash image, before it is written, for a code read protection word and for an
 * incomplete or erased vector table, since either can leave the part unable to return to ISP by
 * itself. Both checks act only when the part has usable flash and the image starts exactly at the
 * given bank base, and they judge only bytes that the input files supplied. Each appends level-1
 * notes to the caller's vector and returns a failure with its Reason when it refuses.
 * CheckVectorTable relies on SuppliesVectorTable and HoldsErasedVectorTable, which both skip the
 * checksum slot given by VectorChecksumSlot. The caller passes each bank base it writes.
 */
#include "nxp/plan/image_safety.h"

#include "base/text_format.h"
#include "image/file_bytes.h"
#include "nxp/plan/compare_range.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/sector_plan.h"
#include "nxp/plan/vector_checksum.h"

namespace korvane {

namespace {

constexpr std::uint32_t kCrp1Word = 0x12345678;
constexpr std::uint32_t kCrp2Word = 0x87654321;
constexpr std::uint32_t kCrp3Word = 0x43218765;
constexpr std::uint32_t kNoIspWord = 0x4E697370;

unsigned long Hex(std::uint64_t value) { return static_cast<unsigned long>(value); }

const char* CrpLevelName(CrpLevel level) {
  switch (level) {
    case CrpLevel::Crp1: return "CRP1";
    case CrpLevel::Crp2: return "CRP2";
    case CrpLevel::Crp3: return "CRP3";
    case CrpLevel::NoIsp: return "NO_ISP";
    case CrpLevel::None: break;
  }
  return "none";
}

// What the boot ROM refuses once the part has reset with the level in force.
const char* RefusedUnder(CrpLevel level) {
  switch (level) {
    case CrpLevel::Crp1:
      return "it refuses read-back, verify-only and blank check, writes to RAM below the "
             "family's floor, and any write to sector 0 until the whole flash is erased (-wipe)";
    case CrpLevel::Crp2:
      return "it refuses read-back, verify-only, blank check, writes, copies and the go "
             "command until the whole flash is erased (-wipe)";
    case CrpLevel::Crp3:
    case CrpLevel::NoIsp:
    case CrpLevel::None:
      break;
  }
  return "";
}

// True when the part has usable flash and the image begins exactly at `bank_base`; an image based
// elsewhere is not checked.
bool AtBankBase(const LpcPartEntry& part, const Image& image, std::uint64_t bank_base) {
  const FlashRange flash = UsableFlashOf(part);
  return flash.End != flash.Base && image.Offset == bank_base;
}

}  // namespace

CrpLevel CrpLevelOf(std::uint32_t word) {
  switch (word) {
    case kCrp1Word: return CrpLevel::Crp1;
    case kCrp2Word: return CrpLevel::Crp2;
    case kCrp3Word: return CrpLevel::Crp3;
    case kNoIspWord: return CrpLevel::NoIsp;
    default: return CrpLevel::None;
  }
}

std::optional<std::uint64_t> CrpWordAddress(const LpcPartEntry& part, std::uint64_t bank_base) {
  const FlashRange flash = UsableFlashOf(part);
  if (flash.End == flash.Base || part.Variant == ChipVariant::None) {
    return std::nullopt;
  }
  // The word sits at a fixed offset from the bank base. For example, bank B on LPC43xx gives
  // 0x1B000000 + 0x2FC = 0x1B0002FC.
  return bank_base + (part.Variant == ChipVariant::Lpc2xxx ? 0x1FC : 0x2FC);
}

Result CheckProtectionWord(const LpcPartEntry& part, const Image& image, std::uint64_t bank_base,
                           bool allow_isp_lock, std::vector<PlanNote>& notes) {
  const std::optional<std::uint64_t> address = CrpWordAddress(part, bank_base);
  if (!address || !AtBankBase(part, image, bank_base)) {
    return Result::Success();
  }
  // AtBankBase makes the offset 0x1FC or 0x2FC into the image.
  const std::uint64_t offset = *address - image.Offset;
  // A word that is not wholly inside the image, or not wholly supplied by files, is not judged,
  // and it passes with no note.
  if (offset + 4 > image.Length || offset + 4 > image.Bytes.size() ||
      !HoldsFileBytes(image, offset, offset + 4)) {
    return Result::Success();
  }
  std::uint32_t word = 0;
  for (std::uint64_t i = 0; i < 4; ++i) {
    // The bytes are assembled little-endian, so bytes 0x78, 0x56, 0x34, 0x12 give 0x12345678
    // (CRP1).
    word |= std::uint32_t{image.Bytes[static_cast<std::size_t>(offset + i)]} << (8 * i);
  }
  const CrpLevel level = CrpLevelOf(word);
  // CRP1 and CRP2 only warn and pass. CRP3 and NO_ISP fall through to the -allowisplock decision
  // below.
  switch (level) {
    case CrpLevel::None:
      return Result::Success();
    case CrpLevel::Crp1:
    case CrpLevel::Crp2:
      notes.push_back({1, FormatText("Warning: the image sets code read protection %s (0x%08lX "
                                     "in the word at 0x%08lX): after the next reset %s.\n",
                                     CrpLevelName(level), Hex(word), Hex(*address),
                                     RefusedUnder(level))});
      return Result::Success();
    case CrpLevel::Crp3:
    case CrpLevel::NoIsp:
      break;
  }
  // With -allowisplock the lock is written, but a warning still says so.
  if (allow_isp_lock) {
    notes.push_back({1, FormatText("Warning: the image sets code read protection %s (0x%08lX in "
                                   "the word at 0x%08lX): after the next reset ISP is locked out "
                                   "for good (-allowisplock).\n",
                                   CrpLevelName(level), Hex(word), Hex(*address))});
    return Result::Success();
  }
  notes.push_back({1, FormatText("Refused: the image sets code read protection %s (0x%08lX in "
                                 "the word at 0x%08lX): after the next reset ISP would be locked "
                                 "out for good. Nothing was written; give -allowisplock to write "
                                 "it all the same.\n",
                                 CrpLevelName(level), Hex(word), Hex(*address))});
  return Result::Failure(Reason::IspLockImage);
}

bool SuppliesVectorTable(const LpcPartEntry& part, const Image& image, std::uint64_t bank_base) {
  const std::uint64_t base = bank_base;
  // An image that starts above the bank base cannot hold the table's first byte.
  if (image.Offset > base) {
    return false;
  }
  // The checksum word itself is korvane's to write: the other seven words
  // are what it is computed over.
  const std::optional<std::size_t> slot = VectorChecksumSlot(part.Variant);
  // The index of the bank base within the image. For example, an image at 0x1A000000 with bank
  // base 0x1A000000 gives 0.
  const std::uint64_t first = base - image.Offset;
  for (std::uint64_t at = 0; at < kVectorTableBytes; ++at) {
    if (slot && at >= *slot && at < *slot + 4) {
      continue;
    }
    const std::uint64_t offset = first + at;
    // Every byte of the table except the checksum slot must be inside Length and supplied by a
    // file.
    if (offset >= image.Length || !HoldsFileBytes(image, offset, offset + 1)) {
      return false;
    }
  }
  return true;
}

bool HoldsErasedVectorTable(const LpcPartEntry& part, const Image& image,
                            std::uint64_t bank_base) {
  if (!SuppliesVectorTable(part, image, bank_base)) {
    return false;
  }
  const std::optional<std::size_t> slot = VectorChecksumSlot(part.Variant);
  const std::uint64_t first = bank_base - image.Offset;
  for (std::uint64_t at = 0; at < kVectorTableBytes; ++at) {
    if (slot && at >= *slot && at < *slot + 4) {
      continue;
    }
    // Reached only after SuppliesVectorTable has confirmed that each of these bytes is
    // file-supplied.
    if (image.Bytes[static_cast<std::size_t>(first + at)] != 0xFF) {
      return false;
    }
  }
  return true;
}

Result CheckVectorTable(const LpcPartEntry& part, const Image& image, std::uint64_t bank_base,
                        std::vector<PlanNote>& notes) {
  // The check passes when the image is not at the bank base, when the part has no sectors, or when
  // no file byte falls in sector 0.
  if (!AtBankBase(part, image, bank_base) || UsableSectorCount(part) == 0 ||
      !HoldsFileBytes(image, 0, part.SectorSizes[0])) {
    return Result::Success();
  }
  // The erased-table test must come first, because an erased table also counts as a supplied one
  // and would otherwise pass the next test.
  if (HoldsErasedVectorTable(part, image, bank_base)) {
    notes.push_back(
        {1, FormatText("Refused: the vector table at 0x%08lX..0x%08lX is erased (0xFF in every "
                       "byte but the checksum word): the part would boot into 0xFFFFFFFF and not "
                       "fall back into ISP by itself. Nothing was written.\n",
                       Hex(image.Offset), Hex(image.Offset + kVectorTableBytes - 1))});
    notes.push_back(
        {1, "Such an image is most likely a raw read-back (.bin) written back: the boot ROM "
            "hides the vectors in ISP mode and a .bin read-back holds 0xFF there. Read back "
            "into a .hex file instead, which leaves the hidden bytes out, and write the "
            "vectors from the program's own image.\n"});
    return Result::Failure(Reason::UnbootableImage);
  }
  if (SuppliesVectorTable(part, image, bank_base)) {
    return Result::Success();
  }
  notes.push_back(
      {1, FormatText("Refused: the image writes sector 0 but does not supply the whole vector "
                     "table at 0x%08lX..0x%08lX: the part would be left unbootable. Nothing was "
                     "written.\n",
                     Hex(image.Offset), Hex(image.Offset + kVectorTableBytes - 1))});
  const std::uint64_t overlay = BootRomMappedBytes(part.Variant);
  // The read-back hint is added only when the files supply nothing in [0, overlay) of the image.
  if (overlay != 0 && !HoldsFileBytes(image, 0, overlay)) {
    notes.push_back(
        {1, FormatText("The image holds nothing below 0x%08lX, as a read-back file: it cannot "
                       "restore the bytes the boot ROM hides there in ISP mode.\n",
                       Hex(image.Offset + overlay))});
  }
  return Result::Failure(Reason::UnbootableImage);
}

}  // namespace korvane
