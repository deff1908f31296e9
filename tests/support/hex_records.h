// Builds Intel HEX records with correct checksums, for test inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvane::testing {

// One record without its line end: ":LLAAAATT<data>CC".
inline std::string HexRecord(std::uint8_t type, std::uint16_t address,
                             const std::vector<std::uint8_t>& data) {
  std::string record = ":";
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFFu);
    record += digits;
    sum += byte;
  };
  put(static_cast<unsigned>(data.size()));
  put(address >> 8u);
  put(address & 0xFFu);
  put(type);
  for (std::uint8_t byte : data) put(byte);
  put((0x100u - (sum & 0xFFu)) & 0xFFu);
  return record;
}

inline std::string DataRecord(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  return HexRecord(0x00, address, data);
}

inline std::string EndOfFileRecord() { return HexRecord(0x01, 0, {}); }

inline std::string SegmentRecord(std::uint16_t segment) {
  return HexRecord(
      0x02, 0,
      {static_cast<std::uint8_t>(segment >> 8u), static_cast<std::uint8_t>(segment & 0xFFu)});
}

inline std::string LinearRecord(std::uint16_t upper) {
  return HexRecord(
      0x04, 0, {static_cast<std::uint8_t>(upper >> 8u), static_cast<std::uint8_t>(upper & 0xFFu)});
}

inline std::string StartLinearRecord(std::uint32_t address) {
  return HexRecord(
      0x05, 0,
      {static_cast<std::uint8_t>(address >> 24u), static_cast<std::uint8_t>(address >> 16u),
       static_cast<std::uint8_t>(address >> 8u), static_cast<std::uint8_t>(address)});
}

// Joins records into a whole file's text, each line ended with `line_end`,
// closed by an end-of-file record unless the last record is one already.
// A text cut short is built by hand.
inline std::string HexText(const std::vector<std::string>& records,
                           const std::string& line_end = "\n") {
  std::string text;
  for (const std::string& record : records) text += record + line_end;
  if (records.empty() || records.back() != EndOfFileRecord()) {
    text += EndOfFileRecord() + line_end;
  }
  return text;
}

}  // namespace korvane::testing
