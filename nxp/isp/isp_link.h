// The link to an LPC boot ROM's ISP handler for one session: the port, the
// answer buffer every exchange shares, and whether the ROM still echoes
// what it receives.
#pragma once

#include <array>
#include <cstddef>

#include "serial/serial_port.h"

namespace korvane {

// One answer buffer serves every exchange of a download; every receive into
// it asks for at most kLpcAnswerMaxLength bytes, so it always holds a
// NUL-terminated text.
inline constexpr std::size_t kLpcAnswerBufferSize = 128;
inline constexpr std::size_t kLpcAnswerMaxLength = kLpcAnswerBufferSize - 1;
using LpcAnswerBuffer = std::array<char, kLpcAnswerBufferSize>;

struct IspLink {
  explicit IspLink(SerialPort& serial_port) : Port(serial_port) {}
  IspLink(const IspLink&) = delete;
  IspLink& operator=(const IspLink&) = delete;

  SerialPort& Port;
  // Shared by every exchange of the session.
  LpcAnswerBuffer Answer{};
  // The boot ROM was told to stop echoing what it receives ("A 0"): its
  // answers come without a copy of the line they answer.
  bool EchoOff = false;
};

}  // namespace korvane
