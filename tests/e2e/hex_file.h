// Intel HEX text for end-to-end runs, written here independently of
// korvane's image loader: extended linear address records (04), data records
// that never cross a 64 KiB boundary, an optional start linear address (05)
// and the end record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::e2e {

std::string IntelHexText(std::uint32_t address, const std::vector<std::uint8_t>& data,
                         std::size_t record_bytes = 16,
                         std::optional<std::uint32_t> entry = std::nullopt);

}  // namespace korvane::e2e
