#include "e2e/hex_file.h"

#include <algorithm>
#include <cstdio>

namespace korvane::e2e {
namespace {

std::string Record(std::uint8_t type, std::uint16_t offset, const std::uint8_t* data,
                   std::size_t count) {
  unsigned sum = static_cast<unsigned>(count) + (offset >> 8) + (offset & 0xFF) + type;
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(count), offset, type);
  std::string line = text;
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%02X", data[i]);
    line += text;
    sum += data[i];
  }
  std::snprintf(text, sizeof text, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text;
}

}  // namespace

std::string IntelHexText(std::uint32_t address, const std::vector<std::uint8_t>& data,
                         std::size_t record_bytes, std::optional<std::uint32_t> entry) {
  std::string hex;
  std::uint32_t upper = 0xFFFFFFFF;
  for (std::size_t at = 0; at < data.size();) {
    const std::uint32_t here = address + static_cast<std::uint32_t>(at);
    if ((here >> 16) != upper) {
      upper = here >> 16;
      const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8),
                                     static_cast<std::uint8_t>(upper)};
      hex += Record(0x04, 0, value, 2);
    }
    const std::size_t to_boundary = 0x10000 - (here & 0xFFFF);
    const std::size_t count = std::min({record_bytes, data.size() - at, to_boundary});
    hex += Record(0x00, static_cast<std::uint16_t>(here & 0xFFFF), data.data() + at, count);
    at += count;
  }
  if (entry) {
    const std::uint8_t value[4] = {
        static_cast<std::uint8_t>(*entry >> 24), static_cast<std::uint8_t>(*entry >> 16),
        static_cast<std::uint8_t>(*entry >> 8), static_cast<std::uint8_t>(*entry)};
    hex += Record(0x05, 0, value, 4);
  }
  return hex + Record(0x01, 0, nullptr, 0);
}

}  // namespace korvane::e2e
