// The NXP LPC parts this programmer knows: identification words as the boot
// ROM's read-part-ID command ("J") reports them, sizes, flash sector layout,
// the largest block moved through the boot ROM's RAM buffer at once, and the
// family that selects the protocol details. Sources: the ISP chapters and
// flash sector tables of the LPC user manuals (UM10601/UM10800 LPC8xx,
// UM10398 LPC111x/LPC11Cxx, UM10518 LPC11Exx, UM10462 LPC11Uxx, UM10441
// LPC12xx, UM10375/UM10524 LPC13xx, UM10360/UM10470 LPC17xx, UM10430
// LPC18xx, UM10503 LPC43xx, UM10114/UM10139/UM10211/UM10237 LPC2xxx,
// UM11029 LPC84x, UM10732 LPC11U6x/E6x, UM10562 LPC40xx).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

// The family code of a part. The numbers are printed in diagnostics.
enum class ChipVariant : std::uint32_t {
  None = 0,  // row 0 only: a part the table does not know
  Lpc43xx = 1,
  Lpc2xxx = 2,
  Lpc18xx = 3,
  Lpc17xx = 4,  // LPC17xx, LPC40xx
  Lpc13xx = 5,
  Lpc11xx = 6,  // LPC11xx, LPC11Cxx, LPC11Exx, LPC11Uxx, LPC11U6x/E6x, LPC12xx
  Lpc8xx = 7,  // LPC80x, LPC81x, LPC82x, LPC84x, LPC8N04
};

struct LpcPartEntry {
  std::uint64_t Id = 0;        // first word of the "J" answer
  std::uint64_t Id2 = 0;       // low 8 bits of the second word, where CheckId2 is set
  std::uint32_t CheckId2 = 0;  // 1: the part answers "J" with a second word
  const char* Product = nullptr;  // name without its "LPC" prefix
  std::uint32_t FlashKiB = 0;
  std::uint32_t RamKiB = 0;
  std::uint32_t SectorCount = 0;  // sectors the download may use, from 0
  std::uint32_t MaxCopySize = 0;  // largest write-to-RAM / copy-to-flash block
  std::span<const std::uint32_t> SectorSizes;  // entry n: size of sector n in bytes
  ChipVariant Variant = ChipVariant::None;
  // The SRAM that runs unbroken from the family's RAM start: the transfer
  // buffer and every block written lie in it. RamKiB may add banks elsewhere
  // in the map (AHB, USB or Ethernet SRAM, battery RAM) that the boot ROM
  // cannot take one block across.
  std::uint32_t ContiguousRamKiB = 0;
  // The transfer buffer, where this part cannot use its family's (LPC1110:
  // no block fits between the ISP's RAM and the top-of-RAM work area; LPC84x:
  // CRP1 refuses writes below 0x10000600); 0: the family's.
  std::uint32_t TransferBuffer = 0;
};

inline constexpr std::size_t kLpcPartTableSize = 223;

// Row 0 stands for an unrecognised part; rows 1 to 222 are the known parts.
extern const std::array<LpcPartEntry, kLpcPartTableSize> LpcPartTable;

// Both searches run from the last row towards row 1 and stop at the first
// match, so of two rows with the same key the later one wins. Both return
// the row found, nullptr when nothing matches (an unrecognised part).
[[nodiscard]] const LpcPartEntry* SearchLpcPartById(std::uint64_t id);
// Only the low 8 bits of `id2` take part; CheckId2 of the rows does not.
[[nodiscard]] const LpcPartEntry* SearchLpcPartByIds(std::uint64_t id, std::uint64_t id2);

// The row a search found, or the empty row 0 for an unrecognised part
// (nullptr): every field of it is zero, its family ChipVariant::None.
[[nodiscard]] const LpcPartEntry& LpcPartOrUnknown(const LpcPartEntry* part);

// The position of a found row in LpcPartTable, as diagnostics print it;
// 0 for an unrecognised part.
[[nodiscard]] int LpcPartRowNumber(const LpcPartEntry* part);

}  // namespace korvane
