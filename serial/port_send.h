// Sending on the serial port: every byte of a block, on a tty or a network
// port, with the reflection of a half-duplex line taken off again and the
// pause of -writedelay after it.
#pragma once

#include <cstddef>

#include "serial/serial_port.h"

namespace korvane {

// Sends exactly `count` bytes, however many writes the driver needs for
// them, then pauses 100 ms with WriteDelay.
void SendComPortBlock(SerialPort& port, const void* data, std::size_t count);

// Sends a NUL-terminated text without its terminator.
void SendComPort(SerialPort& port, const char* text);

}  // namespace korvane
