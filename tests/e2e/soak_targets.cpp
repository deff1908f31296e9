#include "e2e/soak_targets.h"

#include <algorithm>
#include <array>

namespace korvane::e2e {
namespace {

constexpr std::uint32_t kKiB = 1024;

template <std::size_t N>
constexpr std::array<std::uint32_t, N> Uniform(std::uint32_t size) {
  std::array<std::uint32_t, N> sectors{};
  sectors.fill(size);
  return sectors;
}

// UM10601: LPC81x flash in 1 KiB sectors.
constexpr auto kLpc810Sectors = Uniform<4>(1 * kKiB);
constexpr auto kLpc812Sectors = Uniform<16>(1 * kKiB);
// UM10398, UM10375: LPC111x and LPC13xx flash in 4 KiB sectors.
constexpr auto kLpc1114Sectors = Uniform<8>(4 * kKiB);
constexpr auto kLpc1343Sectors = Uniform<8>(4 * kKiB);
// UM10360: LPC17xx sectors 0-15 of 4 KiB, 16-29 of 32 KiB.
constexpr std::array<std::uint32_t, 30> kLpc1768Sectors = [] {
  std::array<std::uint32_t, 30> sectors{};
  for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = i < 16 ? 4 * kKiB : 32 * kKiB;
  return sectors;
}();
// UM10139: LPC2148 sectors 0-7 of 4 KiB, 8-21 of 32 KiB, 22-26 of 4 KiB;
// the top 12 KiB of its 512 KiB hold the boot block.
constexpr std::array<std::uint32_t, 27> kLpc2148Sectors = [] {
  std::array<std::uint32_t, 27> sectors{};
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    sectors[i] = (i >= 8 && i < 22) ? 32 * kKiB : 4 * kKiB;
  }
  return sectors;
}();
// UM10503, UM10430: each flash bank of the 1 MiB parts has sectors 0-7 of
// 8 KiB and 8-14 of 64 KiB; bank A at 0x1A000000, bank B at 0x1B000000.
constexpr std::array<std::uint32_t, 15> kTwoBankSectors = [] {
  std::array<std::uint32_t, 15> sectors{};
  for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = i < 8 ? 8 * kKiB : 64 * kKiB;
  return sectors;
}();

constexpr std::uint32_t kCortexChecksum = 0x1C;  // vector 7, reserved
constexpr std::uint32_t kArm7Checksum = 0x14;    // vector 5, reserved
constexpr std::uint32_t kBankA = 0x1A000000;
constexpr std::uint32_t kBankB = 0x1B000000;
constexpr std::size_t kTwoBankFlash = 2 * 512 * kKiB;
// AN-724: the ADuC702x's 62 KiB of flash live at 0x80000.
constexpr std::uint32_t kAducFlash = 0x80000;
constexpr std::size_t kAducFlashBytes = 62 * kKiB;

constexpr std::size_t kVectorTableBytes = 32;

const SoakTarget kTargets[] = {
    {"LPC810M021FN8", SoakProtocol::kLpcRaw, 0, 4 * kKiB, kLpc810Sectors, kCortexChecksum, false,
     true, false, 4 * kKiB},
    {"LPC812M101FDH20", SoakProtocol::kLpcRaw, 0, 16 * kKiB, kLpc812Sectors, kCortexChecksum,
     false, true, false, 16 * kKiB},
    {"LPC1114/102", SoakProtocol::kLpcUuEncoded, 0, 32 * kKiB, kLpc1114Sectors, kCortexChecksum,
     false, false, false, 32 * kKiB},
    {"LPC1343", SoakProtocol::kLpcUuEncoded, 0, 32 * kKiB, kLpc1343Sectors, kCortexChecksum, false,
     false, false, 32 * kKiB},
    {"LPC1768", SoakProtocol::kLpcUuEncoded, 0, 512 * kKiB, kLpc1768Sectors, kCortexChecksum,
     false, false, false, 96 * kKiB},
    {"LPC2148", SoakProtocol::kLpcUuEncoded, 0, 500 * kKiB, kLpc2148Sectors, kArm7Checksum, true,
     false, false, 72 * kKiB},
    {"LPC4337", SoakProtocol::kLpcUuEncoded, kBankA, kTwoBankFlash, kTwoBankSectors,
     kCortexChecksum, false, false, true, 80 * kKiB},
    {"LPC1857", SoakProtocol::kLpcUuEncoded, kBankA, kTwoBankFlash, kTwoBankSectors,
     kCortexChecksum, false, false, true, 80 * kKiB},
    {"ADuC7026", SoakProtocol::kAduc, kAducFlash, kAducFlashBytes, {}, std::nullopt, false, false,
     false, kAducFlashBytes},
};

std::uint32_t LoadWord(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void StoreWord(Bytes& bytes, std::size_t at, std::uint32_t word) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

}  // namespace

std::span<const SoakTarget> SoakTargets() { return kTargets; }

std::size_t PaddedImageLength(const SoakTarget& target, std::size_t file_length) {
  std::size_t length = (file_length + 3) / 4 * 4;
  if (target.checksum_slot) length = std::max(length, kVectorTableBytes);
  return length;
}

Bytes ExpectedImage(const SoakTarget& target, const Bytes& file_bytes) {
  Bytes image = file_bytes;
  image.resize(PaddedImageLength(target, file_bytes.size()), 0xFF);
  if (target.checksum_slot) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < kVectorTableBytes; at += 4) {
      if (at != *target.checksum_slot) sum += LoadWord(image, at);
    }
    StoreWord(image, *target.checksum_slot, 0U - sum);
  }
  return image;
}

std::uint32_t FlashAddressOf(const SoakTarget& target, std::size_t offset) {
  const std::size_t bank_bytes = SectorEnd(target, SIZE_MAX);
  if (target.two_banks && offset >= bank_bytes) {
    return kBankB + static_cast<std::uint32_t>(offset - bank_bytes);
  }
  return target.flash_base + static_cast<std::uint32_t>(offset);
}

std::size_t SectorEnd(const SoakTarget& target, std::size_t offset) {
  std::size_t end = 0;
  for (const std::uint32_t size : target.sectors) {
    end += size;
    if (offset < end) return end;
  }
  return end;
}

ExpectedFlash ExpectedFlashAfterDownload(const SoakTarget& target, const Bytes& file_bytes,
                                         const Bytes& prior, bool wipe) {
  ExpectedFlash expected{prior, std::vector<bool>(prior.size(), true)};
  const Bytes image = ExpectedImage(target, file_bytes);
  if (target.protocol == SoakProtocol::kAduc) {
    // The loader's mass erase clears the whole flash first.
    std::fill(expected.bytes.begin(), expected.bytes.end(), 0xFF);
    std::copy(image.begin(), image.end(), expected.bytes.begin());
    return expected;
  }
  // Sector 0 is always erased (its old checksum must go first), every sector
  // the image reaches is erased before it is written, and a wipe erases the
  // whole flash, both banks of a two-bank part.
  const std::size_t erased_end =
      wipe ? expected.bytes.size() : SectorEnd(target, image.size() - 1);
  std::fill(expected.bytes.begin(), expected.bytes.begin() + static_cast<std::ptrdiff_t>(erased_end),
            0xFF);
  std::copy(image.begin(), image.end(), expected.bytes.begin());
  // Behind the image in its last sector, the last copy command may carry
  // more bytes from RAM than were written there.
  const std::size_t image_sector_end = SectorEnd(target, image.size() - 1);
  for (std::size_t at = image.size(); at < image_sector_end; ++at) expected.fixed[at] = false;
  return expected;
}

}  // namespace korvane::e2e
