/*
 * Both helpers wrap raw memory as a byte span and hand it to SerialPort::Send; text goes without
 * its terminator.
 */
#include "serial/port_send.h"

#include <cstring>
#include <span>

namespace korvane {

void SendComPortBlock(SerialPort& port, const void* data, std::size_t count) {
  port.Send(std::span(static_cast<const std::byte*>(data), count));
}

void SendComPort(SerialPort& port, const char* text) {
  SendComPortBlock(port, text, std::strlen(text));
}

}  // namespace korvane
