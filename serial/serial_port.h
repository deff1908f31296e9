// Opening, configuring, sending on and closing the serial port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "front/isp_context.h"

namespace korvane {

// Opens SerialPortName at BaudRateText, raw 8N1 with input flow control.
// Returns only on success; ends the process with status 2 or 3 otherwise.
void OpenSerialPort(IspContext& context);

// Discards queued output and input, writes the saved settings back, closes.
void CloseSerialPort(IspContext& context);

// Sends exactly `count` bytes, however many writes the driver needs for
// them, then pauses 100 ms with WriteDelay.
void SendComPortBlock(IspContext& context, const void* data, std::size_t count);

// Sends a NUL-terminated text without its terminator.
void SendComPort(IspContext& context, const char* text);

// Non-zero: IXON and IXOFF on; zero: both off. Failures end with status 3.
void ControlXonXoffSerialPort(IspContext& context, std::uint8_t on);

}  // namespace korvane
