// Intel HEX text of a block of memory: 16 data bytes per record, an
// extended linear address record (type 04) wherever the upper 16 address
// bits change, and the end-of-file record.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvane {

std::string IntelHexText(std::uint64_t address, std::span<const std::uint8_t> bytes);

}  // namespace korvane
