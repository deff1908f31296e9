// Firmware images for --expect and --flash-in: Intel HEX (by the ".hex"
// ending, record types 00 to 05) or raw binary placed at a base address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sim {

struct ImageRun {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct ImageFile {
  std::vector<ImageRun> runs;  // in file order
  [[nodiscard]] std::size_t ByteCount() const;
};

// Parses Intel HEX text; on failure returns nothing and says why.
[[nodiscard]] std::optional<ImageFile> ParseIntelHex(std::string_view text, std::string& error);

// True when the name ends in ".hex" (any case): the file is Intel HEX.
[[nodiscard]] bool IsIntelHexName(const std::string& path);

// Reads a file: Intel HEX when the name says so, else raw binary at
// `binary_base`.
[[nodiscard]] std::optional<ImageFile> ReadImageFile(const std::string& path,
                                                     std::uint32_t binary_base,
                                                     std::string& error);

[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace korvane::sim
