/*
 * Builds ADuC70xx loader packets in the wire layout of aduc_packet.h and measures a packet's
 * length on the wire. FormPacket checks its arguments, appends the start pair, N, command, address
 * and data, and closes with the checksum over everything from N onward.
 */
#include "aduc/aduc_packet.h"

#include <algorithm>

#include "base/debug_output.h"

namespace korvane {

std::optional<std::vector<std::uint8_t>> FormPacket(Output& out, std::uint8_t command, std::uint32_t address,
                                                    const std::uint8_t* data, int data_length) {
  if (data_length < 0 || data_length > kAducMaxPacketData) {
    out.Printf(1, "The number of bytes (%d) passed to FormPacket is invalid.\n", data_length);
    return std::nullopt;
  }
  if (data == nullptr && data_length > 0) {
    out.Printf(1, "A null pointer to data paased to FormPacket when data was expected.\n");
    return std::nullopt;
  }

  const auto count = static_cast<std::size_t>(data_length);
  std::vector<std::uint8_t> packet;
  packet.reserve(kAducPacketHeaderSize + count + 1);
  packet.push_back(kAducPacketStart1);
  packet.push_back(kAducPacketStart2);
  // At most 1 + 4 + 250 = 255, so N fits one byte.
  packet.push_back(static_cast<std::uint8_t>(1 + 4 + count));
  packet.push_back(command);
  packet.push_back(static_cast<std::uint8_t>(address >> 24));
  packet.push_back(static_cast<std::uint8_t>(address >> 16));
  packet.push_back(static_cast<std::uint8_t>(address >> 8));
  packet.push_back(static_cast<std::uint8_t>(address));
  if (count > 0) {
    packet.insert(packet.end(), data, data + count);
  }
  // Example: the mass erase sums 0x06 + 0x45 + 0 = 0x4B, giving 0xB5.
  packet.push_back(AducPacketChecksum(std::span(packet).subspan(2)));
  return packet;
}

std::size_t AducPacketWireLength(std::span<const std::uint8_t> packet) {
  if (packet.size() < 3) {
    return packet.size();
  }
  // N plus the four framing bytes, clamped to the packet's size; with fewer than 3 bytes there is
  // no N, and the size is returned as it is.
  return std::min(packet.size(), std::size_t{packet[2]} + kAducPacketFraming);
}

}  // namespace korvane
