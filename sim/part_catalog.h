// The LPC parts korvane-sim can impersonate, and the per-family facts of their
// boot ROMs (NXP user manuals, ISP chapters: UM10360 LPC17xx, UM10398 LPC111x,
// UM10462 LPC11Uxx, UM10441 LPC122x, UM10375 LPC13xx, UM10601/UM10800 LPC8xx,
// UM10430/UM10503 LPC18xx/43xx, UM10139 LPC214x, UM10237 LPC24xx, UM11029
// LPC84x), with the errata sheets and other tools' part tables where a
// manual page is missing.
//
// Everything a boot ROM of a family does differently lives in one constexpr
// table, kFamilyTraits. Values marked (?) could not be confirmed against a
// manual page; they are kept in that table so they are easy to change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sim {

enum class Family : std::uint8_t {
  kLpc8xx,   // LPC80x, 81x, 82x, 84x, 8N04
  kLpc11xx,  // LPC11xx, 11Cxx, 11Exx, 11Uxx, 11U6x/E6x
  kLpc12xx,
  kLpc13xx,
  kLpc17xx,  // LPC17xx, LPC40xx
  kLpc18xx,
  kLpc2xxx,
  kLpc43xx,
};
inline constexpr std::size_t kFamilyCount = 8;

// Flash sector layouts, sizes from sector 0 upwards.
enum class SectorTable : std::uint8_t { kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK };

// One range of addresses [first, first + size).
struct AddressRange {
  std::uint32_t first = 0;
  std::uint32_t size = 0;
  [[nodiscard]] constexpr bool Contains(std::uint64_t address, std::uint64_t count = 1) const {
    return address >= first && count <= size && address - first <= size - count;
  }
};

// Rules of the copy-RAM-to-flash command ("C"): allowed byte counts and the
// boundary the flash address must sit on.
struct CopyRules {
  std::uint32_t flash_alignment = 256;
  std::uint32_t allowed_sizes[5] = {256, 512, 1024, 4096, 0};
  [[nodiscard]] constexpr bool Allows(std::uint32_t count) const {
    for (std::uint32_t size : allowed_sizes) {
      if (size != 0 && size == count) return true;
    }
    return false;
  }
};

struct FamilyTraits {
  Family family;
  std::string_view name;
  // Data of "W" and "R" travels UU-encoded in checksummed lines; LPC8xx sends
  // plain binary, echoed byte for byte.
  bool uu_encoded;
  // Valid user code: the first eight vector words sum to 0. The word that
  // holds the checksum: 0x1C on Cortex-M, the reserved vector 0x14 on ARM7.
  std::uint32_t checksum_slot;
  // In ISP mode the boot ROM is mapped over the bottom of the address space,
  // so reads and compares there see ROM, not flash.
  std::uint32_t boot_rom_overlay;
  // LPC2xxx: the blank check of sector 0 always fails, it sees the remapped
  // boot vectors.
  bool blank_check_sees_boot_rom;
  // LPC18xx/43xx: flash in banks A and B; "P", "E", "I" take a bank argument,
  // "S" selects the boot bank, "J" answers a second word.
  bool two_banks;
  std::uint32_t flash_base;   // bank A on two-bank families
  std::uint32_t bank_b_base;  // 0 unless two_banks
  std::uint32_t ram_start;
  CopyRules copy;
  // "G addr A" (ARM state) exists only on ARM7.
  bool arm_mode_allowed;
  // Cortex-M0 parts with ECC program 16-byte words; programming a word twice
  // without an erase corrupts it.
  std::uint32_t ecc_word_bytes;
  // RAM the ROM itself uses in ISP mode: its variables in `rom_ram`, and
  // in the top `rom_ram_top` bytes of the first RAM region the 32-byte flash
  // programming work area with the ROM's stack (up to 256 bytes) below it.
  // A write there corrupts the ROM's state.
  AddressRange rom_ram;
  std::uint32_t rom_ram_top;
  // Under CRP1 the ROM refuses writes to RAM below this address.
  std::uint32_t crp1_write_floor;
  // "K": boot code version, sent as two number lines (?) values.
  std::uint32_t boot_version_major;
  std::uint32_t boot_version_minor;
};

// One row per Family, in enum order.
inline constexpr CopyRules kCopyCortexM{256, {256, 512, 1024, 4096, 0}};
// LPC8xx: 64-byte pages, copies of 64 to 1024 bytes (UM10800).
inline constexpr CopyRules kCopyLpc8xx{64, {64, 128, 256, 512, 1024}};
// LPC18xx/43xx: 512, 1024 or 4096 bytes to a 512-byte boundary; 8192 is
// refused (COUNT_ERROR).
inline constexpr CopyRules kCopyTwoBank{512, {512, 1024, 4096, 0, 0}};
// Older ARM7 parts with 8 KiB sectors (LPC2104..2106, 2114, 2119, 2124,
// 2129, 2194, 2210..2294): 512-byte boundary, 512 to 8192 bytes.
inline constexpr CopyRules kCopyLpc21Old{512, {512, 1024, 4096, 8192, 0}};

// clang-format off
inline constexpr FamilyTraits kFamilyTraits[kFamilyCount] = {
  // family, name, uu, slot, overlay, blank-sees-rom, banks, flash, bank B, RAM, copy, ARM, ECC,
  // ROM RAM (?) on LPC2xxx, top (work area and stack), CRP1 write floor, boot version (?)
  {Family::kLpc8xx, "LPC8xx", false, 0x1C, 512, false, false, 0, 0, 0x10000000, kCopyLpc8xx,
   false, 16, {0x10000000, 0x270}, 32, 0x10000300, 13, 4},
  {Family::kLpc11xx, "LPC11xx", true, 0x1C, 512, false, false, 0, 0, 0x10000000, kCopyCortexM,
   false, 16, {0x1000017C, 0xE0}, 288, 0x10000300, 7, 1},
  {Family::kLpc12xx, "LPC12xx", true, 0x1C, 512, false, false, 0, 0, 0x10000000, kCopyCortexM,
   false, 0, {0x1000017C, 0xE0}, 288, 0x10000300, 7, 1},
  {Family::kLpc13xx, "LPC13xx", true, 0x1C, 512, false, false, 0, 0, 0x10000000, kCopyCortexM,
   false, 0, {0x1000017C, 0xE0}, 288, 0x10000300, 5, 4},
  {Family::kLpc17xx, "LPC17xx", true, 0x1C, 512, false, false, 0, 0, 0x10000000, kCopyCortexM,
   false, 0, {0x10000118, 0xE8}, 288, 0x10000200, 4, 1},
  {Family::kLpc18xx, "LPC18xx", true, 0x1C, 0, false, true, 0x1A000000, 0x1B000000, 0x10000000,
   kCopyTwoBank, false, 0, {0x10080000, 0x200}, 288, 0x10000200, 1, 3},
  {Family::kLpc2xxx, "LPC2xxx", true, 0x14, 64, true, false, 0, 0, 0x40000000, kCopyCortexM,
   true, 0, {0x40000120, 0xE0}, 288, 0x40000200, 2, 12},
  {Family::kLpc43xx, "LPC43xx", true, 0x1C, 0, false, true, 0x1A000000, 0x1B000000, 0x10000000,
   kCopyTwoBank, false, 0, {0x10080000, 0x200}, 288, 0x10000200, 1, 3},
};
// clang-format on



[[nodiscard]] constexpr const FamilyTraits& TraitsOf(Family family) {
  return kFamilyTraits[static_cast<std::size_t>(family)];
}

// One LPC part as its boot ROM identifies itself.
struct LpcPart {
  std::string_view product;  // without the "LPC" prefix
  std::uint32_t id;          // answer of "J"
  std::uint32_t id2;         // second word of "J" (LPC18xx/43xx)
  bool two_words;
  std::uint32_t flash_kib;
  std::uint32_t ram_kib;
  std::uint32_t sector_count;  // sectors per bank on the two-bank families
  SectorTable sector_table;
  Family family;
  // SRAM at the family's RAM start where less than ram_kib (the rest lies
  // in banks elsewhere); 0: all of it, or the family's split.
  std::uint32_t local_ram_kib = 0;
  // Where the row's values come from: manual and table, or datasheet. "(?)"
  // names the values no manual page confirmed; "only by copying" marks rows
  // whose unconfirmed values were taken over as korvane's table has them, so
  // that the two agreeing there proves nothing.
  std::string_view source;
};

// Under CRP1 the ROM refuses writes to RAM below this address (LPC84x:
// 0x10000600, UM11029).
[[nodiscard]] std::uint32_t Crp1WriteFloorOf(const LpcPart& part);

[[nodiscard]] std::span<const LpcPart> AllLpcParts();

// The part's flash as the hardware has it: sector sizes of one bank (every
// bank alike), the number of banks and the RAM regions.
struct PartGeometry {
  std::vector<std::uint32_t> sector_sizes;
  std::uint32_t bank_count = 0;  // 0 for parts without flash
  std::vector<AddressRange> ram;
  [[nodiscard]] std::uint32_t BankBytes() const;
};

[[nodiscard]] PartGeometry GeometryOf(const LpcPart& part);
[[nodiscard]] CopyRules CopyRulesOf(const LpcPart& part);

// "LPC1768", "1768", "lpc1114/102", "0x26013F37" or "637615927".
[[nodiscard]] std::optional<LpcPart> FindLpcPart(std::string_view name_or_id);

[[nodiscard]] std::string DisplayName(const LpcPart& part);

}  // namespace korvane::sim
