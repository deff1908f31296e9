// The two ways the serial layer takes bytes from the port, the same for a
// tty and a network port: a wait and one read, and a read of what has
// already arrived. The protocol readers (serial_receive.h), the half-duplex
// line and the terminal all read through these.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "serial/serial_port.h"

namespace korvane {

// Waits at most `timeout_us` for the port, then reads once, up to
// `buffer.size()` bytes: their count (0 for a read that brought nothing),
// or nothing after that much silence. When the read shows the port went
// away, `gone_error` is set to the error to note.
std::optional<std::size_t> WaitAndRead(SerialPort& port, std::span<std::byte> buffer, std::uint32_t timeout_us,
                        int& gone_error);

// One read of what has arrived, for a caller whose wait said the port is
// readable: the count read (0 for nothing), `gone_error` as WaitAndRead.
std::size_t ReadArrived(SerialPort& port, std::span<std::byte> buffer, int& gone_error);

// The count of bytes received and not read yet.
std::size_t BytesWaiting(SerialPort& port);

// True when bytes are held that no wait on the port's descriptor would
// announce (a network port keeps what a read brought with its Telnet
// commands).
bool HasHeldInput(const SerialPort& port);

// True when the port reports it went away (a hang-up or an error, a closed
// connection), without waiting.
bool PortHasGone(SerialPort& port);

}  // namespace korvane
