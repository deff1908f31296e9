// The address space an LPC boot ROM works on in ISP mode: NOR flash in one
// or two banks, on-chip RAM, and the boot ROM mapped over the bottom of the
// flash (NXP user manuals: "Memory re-mapping and boot ROM").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/part_catalog.h"

namespace korvane::sim {

inline constexpr std::uint8_t kErased = 0xFF;

struct FlashSpot {
  std::uint32_t bank = 0;
  std::uint32_t offset = 0;  // from the bank's start
};

class LpcMemory {
 public:
  LpcMemory(const LpcPart& part, PartGeometry geometry);

  [[nodiscard]] const PartGeometry& Geometry() const { return geometry_; }
  [[nodiscard]] std::uint32_t SectorCount() const;
  [[nodiscard]] std::uint32_t BankBase(std::uint32_t bank) const;
  [[nodiscard]] std::uint32_t SectorStart(std::uint32_t sector) const;  // offset in a bank
  [[nodiscard]] std::uint32_t SectorOf(std::uint32_t offset) const;

  // Whole range in one flash bank, one RAM region, or mapped at all.
  [[nodiscard]] std::optional<FlashSpot> LocateFlash(std::uint64_t address,
                                                     std::uint64_t count) const;
  [[nodiscard]] bool InRam(std::uint64_t address, std::uint64_t count) const;
  [[nodiscard]] bool IsMapped(std::uint64_t address, std::uint64_t count) const;
  // Overlaps the RAM the boot ROM itself uses.
  [[nodiscard]] bool TouchesRomRam(std::uint64_t address, std::uint64_t count) const;

  // The ISP view: the boot ROM over the bottom of the flash, then flash and
  // RAM. The address must be mapped.
  [[nodiscard]] std::uint8_t ReadIsp(std::uint32_t address) const;
  [[nodiscard]] std::uint32_t ReadIspWord(std::uint32_t address) const;
  // Flash and RAM as they are, the boot ROM's mapping aside. The address
  // must be mapped.
  [[nodiscard]] std::uint8_t ReadBeneathBootRom(std::uint32_t address) const;
  void WriteRam(std::uint32_t address, std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::uint8_t ReadRam(std::uint32_t address) const;

  // NOR flash: erase sets bytes to 0xFF; programming can only clear bits.
  void EraseSectors(std::uint32_t bank, std::uint32_t first, std::uint32_t last);
  // Returns true when an ECC word was programmed a second time since its
  // erase (the hardware then stores a word whose ECC no longer fits).
  bool Program(FlashSpot spot, std::span<const std::uint8_t> bytes);
  // First non-blank word of sectors first..last: offset from the start of
  // sector `first` and its contents.
  struct NonBlank {
    std::uint32_t offset;
    std::uint32_t word;
  };
  [[nodiscard]] std::optional<NonBlank> BlankCheck(std::uint32_t bank, std::uint32_t first,
                                                   std::uint32_t last,
                                                   bool sees_boot_rom) const;

  // The eight vector words of the bank sum to 0 (valid user code).
  [[nodiscard]] bool UserCodeValid(std::uint32_t bank) const;
  [[nodiscard]] std::uint32_t FlashWord(std::uint32_t bank, std::uint32_t offset) const;

  [[nodiscard]] std::vector<std::uint8_t> FlashImage() const;
  void LoadFlashImage(std::span<const std::uint8_t> contents);

 private:
  const FamilyTraits& traits_;
  PartGeometry geometry_;
  std::vector<std::uint32_t> sector_starts_;
  std::vector<std::vector<std::uint8_t>> banks_;
  std::vector<std::vector<bool>> ecc_programmed_;
  std::vector<std::vector<std::uint8_t>> ram_;
  std::vector<std::uint8_t> boot_rom_;
};

}  // namespace korvane::sim
