/*
 * Checks FormPacket, which turns a command letter, a 32-bit address and up to 250 data bytes into
 * a loader packet, and AducPacketWireLength, which reads a packet's size from its length byte.
 * Each built packet is compared byte for byte with a table row and also checked with
 * SumFromLengthByte, a checksum rule written apart from the builder, so a wrong expected checksum
 * and a wrong builder cannot agree by chance. Refused requests are checked through the empty
 * optional returned and the text printed on standard output.
 */
#include "aduc/aduc_packet.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/debug_output.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Counting(std::size_t count, std::uint8_t first) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// The checksum rule of AN-724, independent of the builder: N through the
// checksum byte sum to 0 modulo 256.
unsigned SumFromLengthByte(const Bytes& packet) {
  // Index 2 skips the two header bytes; for the no-data packet 0x05 + 0x57 + 0xA4 = 0x100, which
  // masks to 0.
  unsigned sum = 0;
  for (std::size_t i = 2; i < packet.size(); ++i) {
    sum += packet[i];
  }
  return sum & 0xFFU;
}

TEST(FormPacket, BuildsTheLoaderPacketByteForByte) {
  korvane::Output out;
  struct Row {
    const char* name;
    std::uint8_t command;
    std::uint32_t address;
    Bytes data;
    Bytes expected;
  };
  // Each checksum is 0x100 minus the low byte of the sum from N on: the no-data row gives 0x100 -
  // (0x05 + 0x57) = 0xA4. The last row picks data byte 0xA3 so that 0x06 + 0x57 + 0xA3 = 0x100,
  // where the checksum must come out 0 rather than 0x100.
  const Row kRows[] = {
      {"mass erase as the application note gives it",
       'E',
       0,
       {0x00},
       {0x07, 0x0E, 0x06, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB5}},
      {"no data", 'W', 0, {}, {0x07, 0x0E, 0x05, 0x57, 0x00, 0x00, 0x00, 0x00, 0xA4}},
      {"address most significant byte first",
       'W',
       0x12345678,
       {0xAA},
       {0x07, 0x0E, 0x06, 0x57, 0x12, 0x34, 0x56, 0x78, 0xAA,
        static_cast<std::uint8_t>(0x100 -
                                  ((0x06 + 0x57 + 0x12 + 0x34 + 0x56 + 0x78 + 0xAA) & 0xFF))}},
      {"second write packet of an image",
       'W',
       250,
       {0x01, 0x02, 0x03, 0x04},
       {0x07, 0x0E, 0x09, 0x57, 0x00, 0x00, 0x00, 0xFA, 0x01, 0x02, 0x03, 0x04,
        static_cast<std::uint8_t>(0x100 - ((0x09 + 0x57 + 0xFA + 1 + 2 + 3 + 4) & 0xFF))}},
      {"sum already 0 gives checksum 0",
       'W',
       0,
       {0x100 - (0x06 + 0x57)},
       {0x07, 0x0E, 0x06, 0x57, 0x00, 0x00, 0x00, 0x00, 0xA3, 0x00}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Bytes packet =
        FormPacket(out, row.command, row.address, row.data.data(), static_cast<int>(row.data.size()))
            .value();
    EXPECT_EQ(packet, row.expected);
    EXPECT_EQ(SumFromLengthByte(packet), 0U);
  }
}

TEST(FormPacket, MassErasePacketConstantIsWhatTheBuilderMakes) {
  korvane::Output out;
  const std::uint8_t page_count = 0;
  EXPECT_EQ(FormPacket(out, 'E', 0, &page_count, 1).value(),
            Bytes(kAducMassErasePacket.begin(), kAducMassErasePacket.end()));
}

TEST(FormPacket, LengthByteCountsCommandAddressAndDataUpTo255) {
  korvane::Output out;
  // 250 is the largest count, since N = 250 + 5 = 255 still fits the length byte; a packet is 2
  // header bytes, N, the command, 4 address bytes, the data and the checksum, count + 9 in all.
  for (const int count : {0, 1, 2, 249, 250}) {
    SCOPED_TRACE(count);
    const Bytes data = Counting(static_cast<std::size_t>(count), 0xF0);
    const Bytes packet = FormPacket(out, 'W', 0x0001F400, data.data(), count).value();
    ASSERT_EQ(packet.size(), static_cast<std::size_t>(count) + 9);
    EXPECT_EQ(packet[2], count + 5);
    EXPECT_EQ(AducPacketWireLength(packet), packet.size());
    EXPECT_EQ(Bytes(packet.begin() + 8, packet.end() - 1), data);
    EXPECT_EQ(SumFromLengthByte(packet), 0U);
  }
}

TEST(AducPacketWireLength, FollowsTheLengthByteButNeverPassesTheBuffer) {
  // The wire length is N + 4, so 0x05 gives 9 and the trailing 0x99 is left out; 0xFF would ask
  // for 259 bytes, but only the 4 present are counted.
  EXPECT_EQ(AducPacketWireLength(Bytes{0x07, 0x0E, 0x05, 'W', 0, 0, 0, 0, 0xA4, 0x99}), 9U);
  EXPECT_EQ(AducPacketWireLength(Bytes{0x07, 0x0E, 0xFF, 'W'}), 4U);
  EXPECT_EQ(AducPacketWireLength(Bytes{0x07}), 1U);
}

// A request no caller makes: reported, nothing built, the download fails.
TEST(FormPacket, RefusesMoreThan250BytesANegativeCountOrAMissingDataPointer) {
  korvane::Output out;
  const ScopedDebugLevel level(out, 1);
  const Bytes data(300, 0x55);
  struct Row {
    const std::uint8_t* data;
    int count;
    const char* message;
  };
  const Row rows[] = {
      {data.data(), 251, "The number of bytes (251) passed to FormPacket is invalid.\n"},
      {data.data(), -1, "The number of bytes (-1) passed to FormPacket is invalid.\n"},
      {nullptr, 1, "A null pointer to data paased to FormPacket when data was expected.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    ::testing::internal::CaptureStdout();
    // A count of 251 would make N 256, which no longer fits the length byte.
    EXPECT_EQ(FormPacket(out, 'W', 0, row.data, row.count), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.message);
  }
}

TEST(FormPacket, AcceptsAMissingDataPointerWithoutData) {
  korvane::Output out;
  EXPECT_EQ(FormPacket(out, 'W', 0, nullptr, 0).value(),
            (Bytes{0x07, 0x0E, 0x05, 0x57, 0x00, 0x00, 0x00, 0x00, 0xA4}));
}

}  // namespace
}  // namespace korvane
