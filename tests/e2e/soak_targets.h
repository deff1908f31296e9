// The targets of the reliability run, described from the chips' side (NXP
// user manuals' flash memory and ISP chapters: UM10601 LPC81x, UM10398
// LPC111x, UM10375 LPC13xx, UM10360 LPC17xx, UM10139 LPC214x, UM10503
// LPC43xx, UM10430 LPC18xx; Analog Devices AN-724 for the ADuC70xx), and
// what their flash must hold after a download: kept apart from korvane's own
// part table so that the two are checked against each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvane::e2e {

using Bytes = std::vector<std::uint8_t>;

enum class SoakProtocol {
  kLpcUuEncoded,  // ISP data UU-encoded in checksummed lines
  kLpcRaw,        // LPC8xx: data in binary, echoed byte by byte
  kAduc,          // ADuC70xx serial download loader packets
};

struct SoakTarget {
  std::string_view part;  // korvane-sim --part
  SoakProtocol protocol;
  // Address of the first flash byte: where images are linked and where the
  // simulator's flash file begins.
  std::uint32_t flash_base;
  // Size of the simulator's flash file (both banks on two-bank parts).
  std::size_t flash_file_bytes;
  // Sector sizes of the flash (bank A on two-bank parts), from sector 0.
  std::span<const std::uint32_t> sectors;
  // Byte offset of the vector checksum word; nullopt: no checksum (ADuC).
  std::optional<std::uint32_t> checksum_slot;
  // ARM7: the go command runs ARM code at the address as given.
  bool arm_mode;
  // LPC8xx: the go command always names address 0.
  bool go_to_zero;
  // LPC18xx/43xx: two flash banks. Address 0 is no flash in ISP mode, so
  // images name their entry point.
  bool two_banks;
  // Largest image tried, bounded to keep a run short.
  std::size_t max_image;
};

// Every target of the reliability run.
std::span<const SoakTarget> SoakTargets();

// Size of the image korvane sends: the file's bytes padded with 0xFF to whole
// words, and on LPC parts to at least the eight-word vector table.
std::size_t PaddedImageLength(const SoakTarget& target, std::size_t file_length);

// The image as it must stand in flash: padded, with the vector checksum word
// set so that the first eight words add up to 0 (the boot ROM's test of
// valid user code).
Bytes ExpectedImage(const SoakTarget& target, const Bytes& file_bytes);

// What the whole flash file must hold after a successful download over
// `prior` (the flash before it): which bytes are fixed, and their values.
struct ExpectedFlash {
  Bytes bytes;
  // false: the byte is free, e.g. behind the image in its last sector, where
  // a copy command carries whatever the boot loader's RAM buffer held.
  std::vector<bool> fixed;
};
ExpectedFlash ExpectedFlashAfterDownload(const SoakTarget& target, const Bytes& file_bytes,
                                         const Bytes& prior, bool wipe);

// Target address of a byte of the flash file.
std::uint32_t FlashAddressOf(const SoakTarget& target, std::size_t offset);

// End of the sector holding the byte at `offset` (bytes from the flash
// start), or the end of the table.
std::size_t SectorEnd(const SoakTarget& target, std::size_t offset);

}  // namespace korvane::e2e
