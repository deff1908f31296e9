// Sending one packet to the ADuC70xx loader and waiting for its answer.
#pragma once

#include <cstdint>
#include <span>

#include "serial/serial_port.h"

namespace korvane {

// Sends a packet built by FormPacket and waits for its acknowledgement, at
// most three times. True when the loader acknowledged it; false, after
// "Send packet failed" at level 1, otherwise.
bool AnalogDevicesSendPacket(SerialPort& port, std::span<const std::uint8_t> packet);

}  // namespace korvane
