/*
 * Tests the uu line encoder. It checks the character alphabet and the fixed 63-character layout of
 * a full 45-byte line, a round trip through a local decoder for zeros, 0xFF, counting and
 * flow-control bytes, and the exact text produced for one short input.
 */
#include "nxp/isp/uu_transfer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korvane {
namespace {

// Decoding as the boot ROM does it: a character's value is its code minus
// 0x20, modulo 64 (so the grave accent is 0).
std::array<std::uint8_t, 45> Decode(const std::string& line) {
  std::array<std::uint8_t, 45> bytes{};
  // The backquote (0x60) minus 0x20 is 0x40, and masking with 0x3F turns it into 0; every other
  // character simply loses its 0x20 offset.
  auto value = [&](std::size_t i) { return static_cast<unsigned>(line[i] - 0x20) & 0x3F; };
  for (std::size_t group = 0; group < 15; ++group) {
    // Character 0 is the length character. Each group of four characters after it carries 24 bits,
    // which is three bytes, so 15 groups decode 45 bytes.
    const std::size_t c = 1 + group * 4;
    const unsigned bits = value(c) << 18 | value(c + 1) << 12 | value(c + 2) << 6 | value(c + 3);
    bytes[group * 3] = static_cast<std::uint8_t>(bits >> 16);
    bytes[group * 3 + 1] = static_cast<std::uint8_t>(bits >> 8);
    bytes[group * 3 + 2] = static_cast<std::uint8_t>(bits);
  }
  return bytes;
}

TEST(LpcUuLine, Alphabet) {
  // Value 0 maps to the backquote instead of a space; every other value v maps to 0x20 + v, as 1 →
  // '!' and 63 → '_' show.
  EXPECT_EQ(UuCharacter(0), '`');
  EXPECT_EQ(UuCharacter(1), '!');
  EXPECT_EQ(UuCharacter(32), '@');
  EXPECT_EQ(UuCharacter(63), '_');
}

TEST(LpcUuLine, LineLayoutAndRoundTrip) {
  struct Row {
    const char* name;
    std::uint8_t (*byte)(std::size_t);
  };
  const Row kRows[] = {
      {"zeros", [](std::size_t) -> std::uint8_t { return 0; }},
      {"erased", [](std::size_t) -> std::uint8_t { return 0xFF; }},
      {"counting", [](std::size_t i) { return static_cast<std::uint8_t>(i * 37 + 11); }},
      {"flow-control bytes", [](std::size_t i) -> std::uint8_t { return i % 2 ? 0x11 : 0x13; }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::array<std::uint8_t, 45> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = row.byte(i);
    }
    // The text is read up to its first NUL. The line is 63 characters: the length character 'M'
    // (0x20 + 45), 60 data characters and CRLF.
    const std::string line = EncodeUuLine(bytes).text.data();
    ASSERT_EQ(line.size(), 63U);
    EXPECT_EQ(line[0], 'M');
    EXPECT_EQ(line.substr(61), "\r\n");
    for (std::size_t i = 1; i < 61; ++i) {
      // Together with the next check, every data character lies between '!' and the backquote, so
      // no character can be a space.
      EXPECT_GT(line[i], ' ') << i;   // never a blank
      EXPECT_LE(line[i], '`') << i;
    }
    EXPECT_EQ(Decode(line), bytes);
  }
}

TEST(LpcUuLine, KnownEncodings) {
  std::array<std::uint8_t, 45> bytes{};
  bytes[0] = 'C';
  bytes[1] = 'a';
  bytes[2] = 't';
  const std::string line = EncodeUuLine(bytes).text.data();
  // 'C', 'a', 't' are 0x43 0x61 0x74. Their 24 bits split into 16, 54, 5 and 52, which encode as
  // '0', 'V', '%' and 'T'. The zero bytes that follow encode as backquotes.
  EXPECT_EQ(line.substr(0, 9), "M0V%T````");
}

}  // namespace
}  // namespace korvane
