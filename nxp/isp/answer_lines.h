// The boot ROM's answers as lines: an answer is collected until the number of
// line ends the caller expects has come (see LineEndCounter), a byte of 0x80
// or above shows noise, or the time-out runs out. What arrives behind the
// wanted line ends belongs to the next answer: it is carried by the port
// (SerialPort::CarryText) and handed out first by the next call, so that all line
// reads share one stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serial/serial_port.h"

namespace korvane {

// Collects an answer of up to `max_length` bytes until `wanted_line_ends`
// line ends have come (or a high byte, or the time-out). The buffer needs
// max_length + 1 bytes: the answer is NUL-terminated.
void ReceiveComPort(SerialPort& port, char* answer, std::size_t max_length,
                    std::size_t& answer_length, std::size_t wanted_line_ends,
                    std::uint32_t timeout_ms);

}  // namespace korvane
