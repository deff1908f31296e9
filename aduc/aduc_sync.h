// Synchronisation with the ADuC70xx download loader (AN-724): the loader
// measures the baud rate on a backspace (0x08) and answers with 24 bytes of
// identification, product name first ("ADuC70..").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <optional>

#include "serial/serial_port.h"

namespace korvane {

inline constexpr std::uint8_t kAducSyncByte = 0x08;
inline constexpr std::size_t kAducIdentificationLength = 24;
inline constexpr int kAducSyncAttempts = 5;

using AducIdentification = std::array<std::uint8_t, kAducIdentificationLength>;

// Up to five attempts. Returns the first identification that comes, the 24
// bytes from "ADuC" on, whatever stray bytes came before it; nothing, after
// a level-1 message, when none does. A port that hangs up ends the attempts
// at once, without that message.
std::optional<AducIdentification> AnalogDevicesSynchronize(SerialPort& port);

}  // namespace korvane
