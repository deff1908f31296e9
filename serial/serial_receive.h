// Everything the target sends is read here: single waits, line-oriented
// answers with carried-over text, and exact-size blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "front/isp_context.h"

namespace korvane {

// The longest single wait for the port: half a second of silence means
// nothing more is coming for now.
inline constexpr std::uint32_t kPortWaitUs = 500000;

// Waits up to 0.5 s for the port, then reads once, up to `max_length` bytes.
void ReceiveComPortBlock(IspContext& context, void* buffer, std::size_t max_length,
                         std::size_t& read_count);

// Collects an answer of up to `max_length` bytes until `wanted_line_ends`
// line ends have come (or a high byte, or the time-out); text behind the
// wanted line ends is carried to the next call. The buffer needs
// max_length + 1 bytes: the answer is NUL-terminated.
void ReceiveComPort(IspContext& context, char* answer, std::size_t max_length,
                    std::size_t& answer_length, std::size_t wanted_line_ends,
                    std::uint32_t timeout_ms);

// Reads exactly `size` bytes. Returns 0 when they all came, 1 otherwise.
int ReceiveComPortBlockComplete(IspContext& context, void* block, std::size_t size,
                                std::uint32_t timeout_ms);

// Waits for queued output to go out and discards unread input.
void ClearSerialPortBuffers(IspContext& context);

// Empties the text carried between ReceiveComPort calls (and what a
// half-duplex line set aside), so that each test starts from a fresh stream.
// Not used by the program itself.
void ResetReceiveStateForTesting();

}  // namespace korvane
