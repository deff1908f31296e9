/*
 * Writes a block of bytes as Intel HEX text starting at `address`. IntelHexText cuts the block
 * into data records of up to 16 bytes, none crossing a 64 KiB boundary. It puts an 04 record
 * before the first data record and wherever the upper address bits change, and ends with the 01
 * record. AppendRecord formats each record with its checksum in uppercase digits.
 */
#include "image/intel_hex_writer.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

constexpr std::size_t kRecordDataBytes = 16;
constexpr std::uint8_t kDataRecord = 0x00;
constexpr std::uint8_t kEndOfFileRecord = 0x01;
constexpr std::uint8_t kExtendedLinearAddress = 0x04;

void AppendHexByte(std::string& text, std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  text.push_back(kDigits[byte >> 4]);
  text.push_back(kDigits[byte & 0x0F]);
}

// ":", count, 16-bit address, type, data, then the two's complement of the
// sum of every byte before it.
void AppendRecord(std::string& text, std::uint16_t address, std::uint8_t type,
                  std::span<const std::uint8_t> data) {
  // The count is cast to one byte; IntelHexText keeps it to 16 or less.
  const std::array<std::uint8_t, 4> head = {static_cast<std::uint8_t>(data.size()),
                                            static_cast<std::uint8_t>(address >> 8),
                                            static_cast<std::uint8_t>(address & 0xFF), type};
  std::uint8_t sum = 0;
  text.push_back(':');
  for (const std::uint8_t byte : head) {
    AppendHexByte(text, byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  for (const std::uint8_t byte : data) {
    AppendHexByte(text, byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  // Example: count 02, address 0000, type 04, data 08 00 sum to 0x0E, and 0x100 - 0x0E gives the
  // checksum F2. A sum of 0 gives 00.
  AppendHexByte(text, static_cast<std::uint8_t>(0x100 - sum));
  text.push_back('\n');
}

}  // namespace

std::string IntelHexText(std::uint64_t address, std::span<const std::uint8_t> bytes) {
  std::string text;
  // All ones matches no upper half an address can have, so the first pass always writes an 04
  // record, even when the upper bits are 0.
  std::uint64_t upper = ~std::uint64_t{0};
  for (std::size_t done = 0; done < bytes.size();) {
    const std::uint64_t at = address + done;
    if ((at >> 16) != upper) {
      upper = at >> 16;
      const std::array<std::uint8_t, 2> linear = {static_cast<std::uint8_t>(upper >> 8),
                                                  static_cast<std::uint8_t>(upper & 0xFF)};
      AppendRecord(text, 0, kExtendedLinearAddress, linear);
    }
    // A record never crosses a 64 KiB boundary: its 16-bit address would wrap.
    const std::uint64_t to_boundary = 0x10000 - (at & 0xFFFF);
    // Example: for address 0x0800FFF8 and 20 bytes, to_boundary is 8, so the first record holds 8
    // bytes. Upper then becomes 0x0801, an 04 record follows, and the last 12 bytes go at 0x0000.
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>({kRecordDataBytes, bytes.size() - done, to_boundary}));
    AppendRecord(text, static_cast<std::uint16_t>(at & 0xFFFF), kDataRecord,
                 bytes.subspan(done, count));
    done += count;
  }
  // Empty `bytes` gives this record alone.
  AppendRecord(text, 0, kEndOfFileRecord, {});
  return text;
}

}  // namespace korvane
