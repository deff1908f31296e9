// Everything the target sends is read here: single waits, budgeted reads
// for the protocols' answer readers, exact-size blocks, and the text a line
// reader took from the port but did not hand out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/port_wait.h"
#include "serial/serial_port.h"

namespace korvane {

// Waits up to 0.5 s for the port, then reads once, up to `max_length` bytes.
void ReceiveComPortBlock(SerialPort& port, void* buffer, std::size_t max_length,
                         std::size_t& read_count);

// A caller's time-out as the budget of reads that may deliver nothing: one
// unit is 100 ms, and a half second of silence spends it all.
std::uint32_t BudgetOf(std::uint32_t timeout_ms);

// One wait (at most half a second) and one read of up to `max_length`
// bytes, charged to `budget`: bytes a half-duplex line set aside come
// first; a spoilt line, a port gone or silence spend the budget.
void ReceiveOnce(SerialPort& port, void* buffer, std::size_t max_length, std::size_t& read_count,
                 std::uint32_t& budget);

// The text a line reader took from the port behind the answer it wanted
// (SerialPort::ResidualAnswer), handed over and forgotten.
std::string TakeCarriedText(SerialPort& port);

// Reads exactly `size` bytes: true when they all came.
bool ReceiveComPortBlockComplete(SerialPort& port, void* block, std::size_t size,
                                 std::uint32_t timeout_ms);

// Waits for queued output to go out and discards unread input.
void ClearSerialPortBuffers(SerialPort& port);

}  // namespace korvane
