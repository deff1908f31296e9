// UU encoding as the LPC boot ROMs use it for "W" and "R" data (NXP user
// manuals, ISP "Write to RAM"): a length character 0x20 + n, then every three
// bytes as four characters 0x20 + six bits, with 0 also sent as '`'.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sim {

inline constexpr std::size_t kUuBytesPerLine = 45;

// Decodes one line without its line end. Characters are read leniently, the
// way the ROM does: only their low six bits above 0x20 count; missing ones
// count as 0. `ok` is false when the length character is beyond 45 or the
// line is too short for it.
struct UuLine {
  std::vector<std::uint8_t> bytes;
  bool ok = true;
};
[[nodiscard]] UuLine DecodeUuLine(std::string_view line);

// Encodes up to 45 bytes as one line, without its line end.
[[nodiscard]] std::string EncodeUuLine(std::span<const std::uint8_t> bytes);

}  // namespace korvane::sim
