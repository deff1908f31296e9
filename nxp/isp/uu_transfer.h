// The data phase of the write-to-RAM command ("W") on every UU-encoded
// family (all but LPC8xx): lines of 45 bytes, each echoed by the boot ROM,
// and after every 20 lines and after the last a decimal checksum of the
// bytes that the ROM confirms with "OK" or refuses, in which case those
// lines go again (LPC user manuals, ISP chapter, "Write to RAM").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/image.h"
#include "nxp/isp/isp_exchange.h"
#include "serial/serial_port.h"

namespace korvane {

inline constexpr std::size_t kUuLineDataBytes = 45;
inline constexpr std::size_t kUuLinesPerChecksum = 20;

// A 6-bit value as a character: 0 as the grave accent, never as a blank.
constexpr char UuCharacter(std::uint8_t six_bits) {
  return six_bits == 0 ? '`' : static_cast<char>(0x20 + (six_bits & 0x3F));
}

// "M" (45 bytes), 60 characters, CR, LF and a NUL.
struct UuLine {
  std::array<char, 64> text{};
};

UuLine EncodeUuLine(std::span<const std::uint8_t, kUuLineDataBytes> bytes);

// The 45 bytes of the line at `offset` in the image, 0xFF beyond its end:
// nothing is read outside it, and the padding is what erased flash holds.
std::array<std::uint8_t, kUuLineDataBytes> UuLineBytes(const Image& image, std::uint64_t offset);

// The sum of the bytes, as the checksum line carries it.
std::uint64_t UuByteSum(std::span<const std::uint8_t> bytes);

// Sends `write_length` bytes (a multiple of 180) taken from the image at
// `image_offset`; bytes beyond the end of the image go out as 0xFF. Fails
// for a wrong echo or a checksum refused three times.
Result SendUuEncodedBlock(IspLink& link, const Image& image,
                          std::uint64_t image_offset, std::uint64_t write_length);

}  // namespace korvane
