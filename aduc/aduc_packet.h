// Packets of the ADuC70xx serial download loader (Analog Devices AN-724):
//   07 0E N command address[4, MSB first] data[0..250] checksum
// N counts the command, the four address bytes and the data (5 to 255); the
// checksum makes N through the checksum sum to 0 modulo 256. The loader
// answers every packet with one byte, ACK or NAK.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/debug_output.h"

namespace korvane {

inline constexpr std::uint8_t kAducPacketStart1 = 0x07;
inline constexpr std::uint8_t kAducPacketStart2 = 0x0E;
inline constexpr std::uint8_t kAducCommandErase = 'E';
inline constexpr std::uint8_t kAducCommandWrite = 'W';
inline constexpr std::uint8_t kAducCommandVerify = 'V';
inline constexpr std::uint8_t kAducCommandRun = 'R';
inline constexpr std::uint8_t kAducAck = 0x06;
inline constexpr std::uint8_t kAducNak = 0x07;

// The loader's packet length byte is one byte: 5 header bytes leave 250.
inline constexpr int kAducMaxPacketData = 250;
// Start pair, N, command, four address bytes: the data begins at offset 8.
inline constexpr std::size_t kAducPacketHeaderSize = 8;
// Bytes on the wire besides the N counted ones: start pair, N, checksum.
inline constexpr std::size_t kAducPacketFraming = 4;

// Two's complement of the 8-bit sum of `counted`: the N byte, the command,
// the address bytes and the data.
constexpr std::uint8_t AducPacketChecksum(std::span<const std::uint8_t> counted) {
  unsigned sum = 0;
  for (const std::uint8_t byte : counted) {
    sum += byte;
  }
  return static_cast<std::uint8_t>(0U - sum);
}

// The run packet's address selects what the loader does: 0 jumps to the user
// code, 1 is a software reset (?). korvane jumps.
inline constexpr std::uint32_t kAducRunUserCodeAddress = 0;

// Verify packets carry each data byte rotated left by this many bits; the
// loader rotates them back and compares with the flash (?).
inline constexpr unsigned kAducVerifyRotation = 3;

constexpr std::uint8_t AducVerifyByte(std::uint8_t byte) {
  return static_cast<std::uint8_t>((byte << kAducVerifyRotation) |
                                   (byte >> (8 - kAducVerifyRotation)));
}
static_assert(AducVerifyByte(0x81) == 0x0C && AducVerifyByte(0x20) == 0x01);

// Mass erase as AN-724 gives it: command E at address 0 with a page count of
// 0, which erases the whole flash (and clears any protection).
inline constexpr std::array<std::uint8_t, 10> kAducMassErasePacket = {0x07, 0x0E, 0x06, 0x45, 0x00,
                                                                      0x00, 0x00, 0x00, 0x00, 0xB5};
static_assert(AducPacketChecksum(std::span(kAducMassErasePacket).subspan(2, 7)) ==
              kAducMassErasePacket[9]);

// Builds one packet. `data_length` may be 0 to 250; `data` may be null only
// when it is 0. Any other request is a program fault: it is reported at
// level 1 and nothing is built (the download then fails with status 255).
std::optional<std::vector<std::uint8_t>> FormPacket(Output& out, std::uint8_t command, std::uint32_t address,
                                                    const std::uint8_t* data, int data_length);

// Bytes of `packet` on the wire, from its N byte (byte 2), never more than
// the packet holds.
std::size_t AducPacketWireLength(std::span<const std::uint8_t> packet);

}  // namespace korvane
