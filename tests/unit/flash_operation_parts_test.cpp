// The pieces of the flash operations that work without a target: the
// "-readback" range value, the Intel HEX text of a read-back file and the
// UU lines of the read command's data.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "front/operation_option.h"
#include "image/intel_hex_writer.h"
#include "nxp/isp/read_memory.h"
#include "nxp/isp/uu_transfer.h"
#include "support/test_seed.h"

namespace korvane {
namespace {

TEST(ReadBackRange, AcceptedAndRefusedValues) {
  struct Row {
    const char* value;
    std::optional<ReadRange> range;
  };
  const Row rows[] = {
      {"", ReadRange{}},
      {"=0x1000,4096", ReadRange{true, 0x1000, 4096}},
      {"=4096,0X100", ReadRange{true, 4096, 256}},
      {"=0x1B000000,0x80000", ReadRange{true, 0x1B000000, 0x80000}},
      {"=0xFFFFFFFC,4", ReadRange{true, 0xFFFFFFFC, 4}},
      {"=0x1001,16", std::nullopt},   // address not a whole word
      {"=0x1000,18", std::nullopt},   // length not whole words
      {"=0,0", std::nullopt},         // nothing to read
      {"=0x1000", std::nullopt},      // no length
      {"0x1000,16", std::nullopt},    // no '='
      {"=0x1000,16,4", std::nullopt},
      {"=-4,16", std::nullopt},
      {"=0x,16", std::nullopt},
      {"=0xFFFFFFFC,8", std::nullopt},  // beyond 4 GiB
      {"=12abc,16", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const std::optional<ReadRange> range = ReadRangeValue(row.value);
    ASSERT_EQ(range.has_value(), row.range.has_value());
    if (range) {
      EXPECT_EQ(range->Given, row.range->Given);
      EXPECT_EQ(range->Address, row.range->Address);
      EXPECT_EQ(range->Length, row.range->Length);
    }
  }
}

TEST(ReadBackHex, RecordsNeverCrossA64KiBBoundary) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  EXPECT_EQ(IntelHexText(0x1A00FFFC, bytes),
            ":020000041A00E0\n"
            ":04FFFC0001020304F7\n"
            ":020000041A01DF\n"
            ":020000000506F3\n"
            ":00000001FF\n");
  EXPECT_EQ(IntelHexText(0, {}), ":00000001FF\n");
}

TEST(ReadBackUu, LinesDecodeToWhatWasEncoded) {
  std::mt19937_64 random(testing::TestSeed());
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::ReplayHint());
    std::array<std::uint8_t, kUuLineDataBytes> bytes;
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const UuLine line = EncodeUuLine(bytes);
    std::string text(line.text.data());
    text.resize(text.size() - 2);  // without CR LF
    std::array<std::uint8_t, kUuLineDataBytes> back{};
    ASSERT_EQ(DecodeUuLine(text, back), static_cast<int>(kUuLineDataBytes));
    EXPECT_EQ(back, bytes);
  }
  // Short lines, the grave accent for 0, and what is no UU line.
  std::array<std::uint8_t, 45> out{};
  EXPECT_EQ(DecodeUuLine("#86)C", out), 3);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  EXPECT_EQ(out[2], 'c');
  EXPECT_EQ(DecodeUuLine("\"86)C", out), 2);
  EXPECT_EQ(DecodeUuLine("#86)", out), -1);      // too short for its count
  EXPECT_EQ(DecodeUuLine("#86)CC", out), -1);    // too long
  EXPECT_EQ(DecodeUuLine("#8a)C", out), -1);     // a character beyond '`'
  EXPECT_EQ(DecodeUuLine("M", std::span(out).first(2)), -1);  // more than asked for
  EXPECT_EQ(DecodeUuLine("", out), -1);
}

}  // namespace
}  // namespace korvane
