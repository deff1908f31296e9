/*
 * Turns a byte image at `address` into Intel HEX text using the shared record helpers. It emits
 * data records of at most `record_bytes`, and an extended linear address record whenever the upper
 * 16 address bits change. An optional start address record and the end record close the list,
 * which is joined with CRLF.
 */
#include "e2e/hex_file.h"

#include <algorithm>

#include "tests/support/hex_records.h"

namespace korvane::e2e {

std::string IntelHexText(std::uint32_t address, const std::vector<std::uint8_t>& data,
                         std::size_t record_bytes, std::optional<std::uint32_t> entry) {
  std::vector<std::string> records;
  // No upper half can equal this, so the first pass always emits a linear record; empty data gets
  // none, only the optional start record and the end record.
  std::uint32_t upper = 0xFFFFFFFF;
  for (std::size_t at = 0; at < data.size();) {
    const std::uint32_t here = address + static_cast<std::uint32_t>(at);
    if ((here >> 16) != upper) {
      upper = here >> 16;
      records.push_back(testing::LinearRecord(static_cast<std::uint16_t>(upper)));
    }
    // For example, with `here` at 0xFFF8 only 8 bytes fit, so the next record starts at 0x10000
    // behind a new linear record for upper half 1.
    const std::size_t to_boundary = 0x10000 - (here & 0xFFFF);
    const std::size_t count = std::min({record_bytes, data.size() - at, to_boundary});
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
    records.push_back(testing::DataRecord(static_cast<std::uint16_t>(here & 0xFFFF),
                                          {first, first + static_cast<std::ptrdiff_t>(count)}));
    at += count;
  }
  if (entry) {
    records.push_back(testing::StartLinearRecord(*entry));
  }
  records.push_back(testing::EndOfFileRecord());
  return testing::HexText(records, "\r\n");
}

}  // namespace korvane::e2e
