// Builds Motorola S-records with correct counts and checksums, for test inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvane::testing {

// One record without its line end: "S<type><count><address><data><checksum>",
// the address in as many bytes as the type has.
inline std::string SRecord(char type, std::uint32_t address,
                           const std::vector<std::uint8_t>& data) {
  const unsigned address_bytes = (type == '2' || type == '6' || type == '8') ? 3
                                 : (type == '3' || type == '7')              ? 4
                                                                             : 2;
  std::string record = {'S', type};
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFFu);
    record += digits;
    sum += byte & 0xFFu;
  };
  put(static_cast<unsigned>(address_bytes + data.size() + 1));
  for (unsigned i = address_bytes; i-- > 0;) put(address >> (8 * i));
  for (std::uint8_t byte : data) put(byte);
  put(~sum & 0xFFu);
  return record;
}

inline std::string SRecordText(const std::vector<std::string>& records,
                               const char* line_end = "\n") {
  std::string text;
  for (const std::string& record : records) text += record + line_end;
  return text;
}

}  // namespace korvane::testing
