#include "aduc/aduc_send_packet.h"

#include <chrono>

#include "aduc/aduc_packet.h"
#include "base/debug_output.h"
#include "base/wait_units.h"
#include "serial/port_send.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr int kSendAttempts = 3;
// A full page write with its flash programming time is well inside this.
constexpr std::chrono::milliseconds kAcknowledgeWait{5000};

}  // namespace

PacketOutcome AnalogDevicesSendPacket(SerialPort& port, std::span<const std::uint8_t> packet) {
  Output& out = port.Out();
  const std::span<const std::uint8_t> wire = packet.first(AducPacketWireLength(packet));
  bool silence = false;
  for (int attempt = 1; attempt <= kSendAttempts; ++attempt) {
    // A late acknowledgement of the previous attempt must not be taken for
    // the answer to this one.
    port.ClearBuffers();
    SendComPortBlock(port, wire.data(), wire.size());
    // A half-duplex line that spoilt the packet's reflection leaves no answer
    // to read: the packet failed like a wrong answer, not like a silent loader.
    const bool spoilt = port.LineFaultPending();

    std::uint8_t answer = 0;
    if (!ReceiveComPortBlockComplete(out, port, &answer, 1, WholeMilliseconds(kAcknowledgeWait))) {
      if (port.HasHungUp()) {
        out.Printf(1, "Send packet failed\n");
        return PacketOutcome::PortGone;
      }
      silence = silence || !spoilt;
      continue;  // send again
    }
    if (answer == kAducAck) {
      out.Printf(3, "Packet Sent\n");
      return PacketOutcome::Acknowledged;
    }
    if (answer != kAducNak) {
      out.Printf(3, "Unexpected response to packet (%x)\n", answer);
    }
    out.Printf(2, "*");
  }

  out.Printf(1, "Send packet failed\n");
  return silence ? PacketOutcome::NoAnswer : PacketOutcome::Refused;
}

}  // namespace korvane
