// Reading what the target sends, in the sizes the protocols ask for: single
// waits and exact-size blocks, on top of the port's one wait and read
// (SerialPort::ReceiveOnce).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/debug_output.h"
#include "serial/port_wait.h"
#include "serial/serial_port.h"

namespace korvane {

// Waits up to 0.5 s for the port, then reads once, up to `max_length` bytes.
void ReceiveComPortBlock(SerialPort& port, void* buffer, std::size_t max_length,
                         std::size_t& read_count);

// A caller's time-out as the budget of reads that may deliver nothing: one
// unit is 100 ms, and a half second of silence spends it all.
std::uint32_t BudgetOf(std::uint32_t timeout_ms);

// Reads exactly `size` bytes: true when they all came.
bool ReceiveComPortBlockComplete(Output& out, SerialPort& port, void* block, std::size_t size,
                                 std::uint32_t timeout_ms);

}  // namespace korvane
