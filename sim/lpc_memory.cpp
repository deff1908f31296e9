/*
 * Holds the simulated part's flash banks, RAM regions and boot ROM image as byte vectors, and
 * answers the address questions the ISP commands ask. The constructor derives the sector offsets,
 * fills the banks with the erased value and builds the ROM bytes. Program clears bits and marks
 * ECC words, EraseSectors restores both, and the blank check, the user code check and the image
 * functions read the banks back.
 */
#include "sim/lpc_memory.h"

#include <algorithm>

namespace korvane::sim {
namespace {

// A recognisable stand-in for the boot ROM's vectors and code: never all
// 0xFF, so nothing a download writes can equal it by chance.
std::vector<std::uint8_t> BootRomBytes(std::uint32_t size, std::uint32_t ram_top) {
  std::vector<std::uint8_t> rom(size);
  // The fill is seeded from the RAM top, so parts with different RAM get different bytes, and it
  // is deterministic, so repeated sessions see the same ROM.
  std::uint32_t state = 0x1FFF0000u ^ ram_top;
  for (std::uint32_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    rom[i] = static_cast<std::uint8_t>(state >> 24);
  }
  if (size >= 8) {
    // The first two words are a little-endian initial stack value and reset address: a ram_top of
    // 0x10002000 gives a stack of 0x10001FE0, stored as E0 1F 00 10. Images shorter than 8 bytes
    // keep only the fill.
    const std::uint32_t stack = ram_top - 32;
    const std::uint32_t reset = 0x1FFF00E1u;
    for (int i = 0; i < 4; ++i) {
      rom[i] = static_cast<std::uint8_t>(stack >> (8 * i));
      rom[4 + i] = static_cast<std::uint8_t>(reset >> (8 * i));
    }
  }
  return rom;
}

}  // namespace

LpcMemory::LpcMemory(const LpcPart& part, PartGeometry geometry)
    : traits_(TraitsOf(part.family)), geometry_(std::move(geometry)) {
  std::uint32_t start = 0;
  // Prefix sums of the sector sizes: sizes 4096, 4096 and 32768 give starts 0, 4096 and 8192, the
  // same offsets in every bank.
  for (std::uint32_t size : geometry_.sector_sizes) {
    sector_starts_.push_back(start);
    start += size;
  }
  const std::uint32_t bank_bytes = geometry_.BankBytes();
  const std::uint32_t ecc_words = traits_.ecc_word_bytes ? bank_bytes / traits_.ecc_word_bytes : 0;
  for (std::uint32_t bank = 0; bank < geometry_.bank_count; ++bank) {
    banks_.emplace_back(bank_bytes, kErased);
    ecc_programmed_.emplace_back(ecc_words, false);
  }
  for (const AddressRange& region : geometry_.ram) ram_.emplace_back(region.size, 0);
  // With no RAM regions the family's RAM start is used as the top; the overlay is capped at the
  // bank size.
  const std::uint32_t ram_top =
      geometry_.ram.empty() ? traits_.ram_start : geometry_.ram[0].first + geometry_.ram[0].size;
  boot_rom_ = BootRomBytes(std::min(traits_.boot_rom_overlay, bank_bytes), ram_top);
}

std::uint32_t LpcMemory::SectorCount() const {
  return static_cast<std::uint32_t>(geometry_.sector_sizes.size());
}

std::uint32_t LpcMemory::BankBase(std::uint32_t bank) const {
  return bank == 0 ? traits_.flash_base : traits_.bank_b_base;
}

std::uint32_t LpcMemory::SectorStart(std::uint32_t sector) const { return sector_starts_[sector]; }

std::uint32_t LpcMemory::SectorOf(std::uint32_t offset) const {
  // upper_bound finds the first start above the offset, so the sector is the one before it: with
  // starts 0, 4096 and 8192, offsets 4096 and 5000 both give sector 1.
  auto next = std::upper_bound(sector_starts_.begin(), sector_starts_.end(), offset);
  return static_cast<std::uint32_t>(next - sector_starts_.begin()) - 1;
}

std::optional<FlashSpot> LpcMemory::LocateFlash(std::uint64_t address, std::uint64_t count) const {
  for (std::uint32_t bank = 0; bank < banks_.size(); ++bank) {
    const AddressRange range{BankBase(bank), static_cast<std::uint32_t>(banks_[bank].size())};
    // The whole range must fit in one bank; a range that runs across a bank's end is not flash.
    if (range.Contains(address, count)) {
      return FlashSpot{bank, static_cast<std::uint32_t>(address - range.first)};
    }
  }
  return std::nullopt;
}

bool LpcMemory::InRam(std::uint64_t address, std::uint64_t count) const {
  return std::any_of(geometry_.ram.begin(), geometry_.ram.end(),
                     [&](const AddressRange& region) { return region.Contains(address, count); });
}

bool LpcMemory::IsMapped(std::uint64_t address, std::uint64_t count) const {
  return InRam(address, count) || LocateFlash(address, count).has_value();
}

bool LpcMemory::TouchesRomRam(std::uint64_t address, std::uint64_t count) const {
  auto overlaps = [&](std::uint64_t first, std::uint64_t size) {
    return size != 0 && address < first + size && first < address + count;
  };
  if (overlaps(traits_.rom_ram.first, traits_.rom_ram.size)) return true;
  if (!geometry_.ram.empty()) {
    const AddressRange& first_region = geometry_.ram[0];
    const std::uint32_t top = first_region.first + first_region.size;
    // Besides the family's fixed ROM RAM range, the top rom_ram_top bytes of the first RAM region
    // also count.
    if (overlaps(top - traits_.rom_ram_top, traits_.rom_ram_top)) return true;
  }
  return false;
}

std::uint8_t LpcMemory::ReadIsp(std::uint32_t address) const {
  // The overlay hides flash only when the flash starts at address 0.
  if (traits_.flash_base == 0 && address < boot_rom_.size()) return boot_rom_[address];
  return ReadBeneathBootRom(address);
}

std::uint8_t LpcMemory::ReadBeneathBootRom(std::uint32_t address) const {
  if (auto spot = LocateFlash(address, 1)) return banks_[spot->bank][spot->offset];
  return ReadRam(address);
}

std::uint32_t LpcMemory::ReadIspWord(std::uint32_t address) const {
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < 4; ++i) word |= std::uint32_t{ReadIsp(address + i)} << (8 * i);
  return word;
}

std::uint8_t LpcMemory::ReadRam(std::uint32_t address) const {
  for (std::size_t i = 0; i < geometry_.ram.size(); ++i) {
    if (geometry_.ram[i].Contains(address)) return ram_[i][address - geometry_.ram[i].first];
  }
  return 0;
}

void LpcMemory::WriteRam(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    for (std::size_t i = 0; i < geometry_.ram.size(); ++i) {
      // A byte that falls in no region is dropped without error.
      if (geometry_.ram[i].Contains(address)) ram_[i][address - geometry_.ram[i].first] = byte;
    }
    ++address;
  }
}

void LpcMemory::EraseSectors(std::uint32_t bank, std::uint32_t first, std::uint32_t last) {
  const std::uint32_t begin = sector_starts_[first];
  // first and last are inclusive sector numbers; end is the offset of the byte after sector last.
  const std::uint32_t end = sector_starts_[last] + geometry_.sector_sizes[last];
  std::fill(banks_[bank].begin() + begin, banks_[bank].begin() + end, kErased);
  if (traits_.ecc_word_bytes != 0) {
    auto& words = ecc_programmed_[bank];
    std::fill(words.begin() + begin / traits_.ecc_word_bytes,
              words.begin() + end / traits_.ecc_word_bytes, false);
  }
}

bool LpcMemory::Program(FlashSpot spot, std::span<const std::uint8_t> bytes) {
  auto& bank = banks_[spot.bank];
  // ANDing models NOR programming: a 0 bit written stays 0 until erased, and a 1 bit leaves the
  // cell as it is.
  for (std::size_t i = 0; i < bytes.size(); ++i) bank[spot.offset + i] &= bytes[i];
  bool reprogrammed = false;
  if (traits_.ecc_word_bytes != 0) {
    auto& words = ecc_programmed_[spot.bank];
    const std::uint32_t first = spot.offset / traits_.ecc_word_bytes;
    // With ecc_word_bytes of 16, 16 bytes written at offset 8 touch words 0 and 1, so a later
    // write into either word reports a reprogram.
    const auto last = static_cast<std::uint32_t>((spot.offset + bytes.size() - 1) /
                                                 traits_.ecc_word_bytes);
    for (std::uint32_t word = first; word <= last && word < words.size(); ++word) {
      if (words[word]) reprogrammed = true;
      words[word] = true;
    }
  }
  return reprogrammed;
}

std::uint32_t LpcMemory::FlashWord(std::uint32_t bank, std::uint32_t offset) const {
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    word |= std::uint32_t{banks_[bank][offset + i]} << (8 * i);
  }
  return word;
}

std::optional<LpcMemory::NonBlank> LpcMemory::BlankCheck(std::uint32_t bank, std::uint32_t first,
                                                         std::uint32_t last,
                                                         bool sees_boot_rom) const {
  const std::uint32_t begin = sector_starts_[first];
  const std::uint32_t end = sector_starts_[last] + geometry_.sector_sizes[last];
  for (std::uint32_t offset = begin; offset < end; offset += 4) {
    std::uint32_t word = FlashWord(bank, offset);
    // In bank 0 under the overlay, sees_boot_rom makes the check read the ISP view rather than the
    // flash beneath.
    if (sees_boot_rom && bank == 0 && offset < boot_rom_.size()) word = ReadIspWord(offset);
    // The offset is taken from the start of sector first: checking sectors 2..3 with starts 0,
    // 4096 and 8192, a non-blank word at bank offset 8200 reports 8.
    if (word != 0xFFFFFFFFu) return NonBlank{offset - begin, word};
  }
  return std::nullopt;
}

bool LpcMemory::UserCodeValid(std::uint32_t bank) const {
  if (bank >= banks_.size() || banks_[bank].size() < 32) return false;
  std::uint32_t sum = 0;
  // The sum wraps modulo 2^32, so a word equal to the negated sum of the other seven makes the
  // total zero.
  for (std::uint32_t i = 0; i < 8; ++i) sum += FlashWord(bank, 4 * i);
  return sum == 0;
}

std::vector<std::uint8_t> LpcMemory::FlashImage() const {
  std::vector<std::uint8_t> image;
  for (const auto& bank : banks_) image.insert(image.end(), bank.begin(), bank.end());
  return image;
}

void LpcMemory::LoadFlashImage(std::span<const std::uint8_t> contents) {
  std::size_t at = 0;
  for (auto& bank : banks_) {
    // A short image leaves the rest erased and bytes beyond the banks are ignored; the ECC flags
    // are then cleared, so no loaded word counts as programmed.
    for (std::uint8_t& byte : bank) byte = at < contents.size() ? contents[at++] : kErased;
  }
  for (auto& words : ecc_programmed_) std::fill(words.begin(), words.end(), false);
}

}  // namespace korvane::sim
