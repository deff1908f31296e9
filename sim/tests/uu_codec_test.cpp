/*
 * Checks the UU line codec against fixed encodings, lenient decoding where blanks and graves both
 * read as zero, a round trip of every byte value split into lines of at most 45 bytes, and
 * rejection of malformed lines.
 */
#include "sim/uu_codec.h"

#include <gtest/gtest.h>

namespace korvane::sim {
namespace {

TEST(UuCodec, KnownLines) {
  const std::uint8_t cat[] = {'C', 'a', 't'};
  EXPECT_EQ(EncodeUuLine(cat), "#0V%T");
  const std::vector<std::uint8_t> zeros(45, 0);
  // 45 zero bytes give the length character 0x20 + 45, then fifteen groups of four zero six-bit
  // values, each of which is written as a grave.
  EXPECT_EQ(EncodeUuLine(zeros), "M" + std::string(60, '`'));
  // A byte count that is not a multiple of three pads the last group.
  const std::uint8_t one[] = {0xFF};
  EXPECT_EQ(EncodeUuLine(one), "!_P``");
}

TEST(UuCodec, DecodesBlanksAndGravesAlike) {
  UuLine with_graves = DecodeUuLine("#````");
  UuLine with_blanks = DecodeUuLine("#    ");
  EXPECT_TRUE(with_graves.ok);
  EXPECT_EQ(with_graves.bytes, (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(with_blanks.bytes, with_graves.bytes);
  EXPECT_EQ(DecodeUuLine("#0V%T").bytes, (std::vector<std::uint8_t>{'C', 'a', 't'}));
}

TEST(UuCodec, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> bytes(256);
  // Values run downward so each byte value appears once; 256 bytes split into five full 45-byte
  // lines and a last line of 31.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
  for (std::size_t at = 0; at < bytes.size(); at += 45) {
    const std::size_t n = std::min<std::size_t>(45, bytes.size() - at);
    std::span<const std::uint8_t> chunk(bytes.data() + at, n);
    UuLine decoded = DecodeUuLine(EncodeUuLine(chunk));
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.bytes, std::vector<std::uint8_t>(chunk.begin(), chunk.end()));
  }
}

TEST(UuCodec, FlagsMalformedLines) {
  EXPECT_FALSE(DecodeUuLine("").ok);
  EXPECT_FALSE(DecodeUuLine("M````").ok);  // 45 bytes announced, 3 given
  EXPECT_FALSE(DecodeUuLine("_").ok);      // 63 bytes: beyond a line
}

}  // namespace
}  // namespace korvane::sim
