// Sending on the serial port in the forms the protocols hold their bytes:
// a block of any bytes, or a text line.
#pragma once

#include <cstddef>

#include "serial/serial_port.h"

namespace korvane {

// Sends exactly `count` bytes (see SerialPort::Send).
void SendComPortBlock(SerialPort& port, const void* data, std::size_t count);

// Sends a NUL-terminated text without its terminator.
void SendComPort(SerialPort& port, const char* text);

}  // namespace korvane
