// Everything the target sends is read here: single waits, line-oriented
// answers with carried-over text, and exact-size blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serial/port_wait.h"
#include "serial/serial_port.h"

namespace korvane {

// Waits up to 0.5 s for the port, then reads once, up to `max_length` bytes.
void ReceiveComPortBlock(SerialPort& port, void* buffer, std::size_t max_length,
                         std::size_t& read_count);

// Collects an answer of up to `max_length` bytes until `wanted_line_ends`
// line ends have come (or a high byte, or the time-out); text behind the
// wanted line ends is carried to the next call. The buffer needs
// max_length + 1 bytes: the answer is NUL-terminated.
void ReceiveComPort(SerialPort& port, char* answer, std::size_t max_length,
                    std::size_t& answer_length, std::size_t wanted_line_ends,
                    std::uint32_t timeout_ms);

// Reads exactly `size` bytes: true when they all came.
bool ReceiveComPortBlockComplete(SerialPort& port, void* block, std::size_t size,
                                 std::uint32_t timeout_ms);

// Waits for queued output to go out and discards unread input.
void ClearSerialPortBuffers(SerialPort& port);

}  // namespace korvane
