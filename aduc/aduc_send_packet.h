// Sending one packet to the ADuC70xx loader and waiting for its answer.
#pragma once

#include <cstdint>
#include <span>

#include "serial/serial_port.h"

namespace korvane {

enum class PacketOutcome {
  Acknowledged,  // ACK
  Refused,       // three sends, each answered (or its half-duplex reflection spoilt), none with ACK
  NoAnswer,      // three sends, at least one of them met by silence, none acknowledged
  PortGone,      // the port hung up or failed
};

// Sends a packet built by FormPacket and waits for its acknowledgement, at
// most three times. "*" at level 2 marks each refusal; a packet that was not
// acknowledged ends with "Send packet failed" at level 1. Nothing more is
// sent once the port is gone.
PacketOutcome AnalogDevicesSendPacket(SerialPort& port, std::span<const std::uint8_t> packet);

}  // namespace korvane
