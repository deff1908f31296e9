// The ADuC70xx parts of the simulator: names checked against the table, each
// part's flash and loader speed limit, the stuck-byte fault.
#include "sim/aduc_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/aduc_loader.h"
#include "sim/sim_options.h"
#include "sim/tests/recording_sink.h"

namespace korvane::sim {
namespace {

// Same packet layout and checksum as in the loader tests, built in one expression.
std::string Packet(char command, std::uint32_t address, const std::string& data) {
  const auto n = static_cast<std::uint8_t>(5 + data.size());
  std::string body(1, command);
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(address >> shift));
  body += data;
  std::uint8_t sum = n;
  for (char c : body) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return std::string("\x07\x0E") + static_cast<char>(n) + body + static_cast<char>(0u - sum);
}

const std::string kAck(1, '\x06');
const std::string kNak(1, '\x07');

// Feeds the bytes to the loader and returns what the sink took for them.
std::string Send(AducLoader& loader, RecordingSink& sink, std::string_view bytes) {
  loader.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return sink.Take();
}

TEST(AducParts, PartNamesAreCheckedAgainstTheTable) {
  struct Row {
    std::string argument;
    std::string product;  // empty: refused
  };
  const Row kRows[] = {
      {"--part=ADuC7026", "ADuC7026"}, {"--part=aduc7061", "ADuC7061"},
      {"--part=ADUC7019", "ADuC7019"}, {"--aduc", "ADuC7026"},
      {"--part=ADuC70zz", ""},         {"--part=ADuC70", ""},
      {"--part=ADuC7099", ""},
  };
  // Names match the table whatever their case and come back in the table's spelling, and --aduc
  // alone picks ADuC7026. A name outside the table is refused with an error naming the unknown
  // part, even when its prefix is right.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.argument);
    std::string error;
    const std::vector<std::string> arguments = {row.argument};
    const std::optional<SimOptions> options = ParseSimOptions(arguments, error);
    if (row.product.empty()) {
      EXPECT_FALSE(options);
      EXPECT_NE(error.find("unknown ADuC70xx part"), std::string::npos) << error;
    } else {
      ASSERT_TRUE(options) << error;
      EXPECT_EQ(options->aduc_product, row.product);
    }
  }
}

TEST(AducParts, EachPartHasItsFlashAndItsSpeedLimit) {
  struct Row {
    const char* name;
    std::size_t flash_bytes;
    std::uint32_t baud;
    bool answers;
  };
  const Row kRows[] = {
      {"ADuC7026", 62 * 1024, 115200, true},
      {"ADuC7060", 32 * 1024, 38400, true},
      {"ADuC7061", 32 * 1024, 57600, false},
  };
  // Each part is served at its row's line rate. ADuC7061 at 57600 baud leaves the sync unanswered,
  // so only its flash size is checked. The identity carries the flash size in KiB after a dash,
  // such as -62.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FaultPlan faults;
    Transcript transcript;
    RecordingSink sink;
    AducLoader loader(row.name, faults, transcript, sink);
    // The lambda holds row by reference, which outlives the loader built in the same iteration.
    loader.SetLineBaud([&row] { return row.baud; });
    loader.BeginSession();
    EXPECT_EQ(loader.FlashContents().size(), row.flash_bytes);
    const std::string id = Send(loader, sink, "\x08");
    if (!row.answers) {
      EXPECT_EQ(id, "");
      continue;
    }
    ASSERT_EQ(id.size(), kAducIdLength);
    EXPECT_TRUE(id.starts_with(row.name)) << id;
    EXPECT_NE(id.find("-" + std::to_string(row.flash_bytes / 1024)), std::string::npos) << id;
    // The last flash byte takes a write; the one behind it is no flash.
    const auto last = static_cast<std::uint32_t>(kAducFlashBase + row.flash_bytes - 1);
    // The last flash byte is at kAducFlashBase plus the size less one. A write one address further
    // is refused.
    EXPECT_EQ(Send(loader, sink, Packet('W', last, "\x5A")), kAck);
    EXPECT_EQ(Send(loader, sink, Packet('W', last + 1, "\x5A")), kNak);
  }
}

TEST(AducParts, AStuckByteKeepsItsValueAndFailsTheVerify) {
  FaultPlan faults;
  // Flash offset 1 is stuck: the 0x22 written there does not take, and the fresh flash's 0xFF
  // stays.
  faults.stuck_byte = kAducFlashBase + 1;
  Transcript transcript;
  RecordingSink sink;
  AducLoader loader("ADuC7026", faults, transcript, sink);
  loader.BeginSession();
  ASSERT_EQ(Send(loader, sink, "\x08").size(), kAducIdLength);
  EXPECT_EQ(Send(loader, sink, Packet('W', 0, "\x11\x22\x33")), kAck);
  const std::vector<std::uint8_t> flash = loader.FlashContents();
  EXPECT_EQ(flash[0], 0x11);
  EXPECT_EQ(flash[1], 0xFF);
  EXPECT_EQ(flash[2], 0x33);
  std::string rotated;
  for (char c : std::string("\x11\x22\x33")) {
    rotated.push_back(static_cast<char>(AducVerifyByte(static_cast<std::uint8_t>(c))));
  }
  // The three-byte verify fails on the stuck byte, while verifying the first byte alone passes.
  EXPECT_EQ(Send(loader, sink, Packet('V', 0, rotated)), kNak);
  EXPECT_EQ(Send(loader, sink, Packet('V', 0, rotated.substr(0, 1))), kAck);
}

TEST(AducParts, TheRunPacketForUserCodeLeavesTheLoader) {
  FaultPlan faults;
  Transcript transcript;
  RecordingSink sink;
  AducLoader loader("ADuC7026", faults, transcript, sink);
  loader.BeginSession();
  ASSERT_EQ(Send(loader, sink, "\x08").size(), kAducIdLength);
  // After the run packet is acknowledged, neither a sync byte nor a write packet gets any answer.
  EXPECT_EQ(Send(loader, sink, Packet('R', kAducRunUserCode, "")), kAck);
  // The user code runs: neither a sync nor a packet is answered any more.
  EXPECT_EQ(Send(loader, sink, "\x08"), "");
  EXPECT_EQ(Send(loader, sink, Packet('W', 0, "\x01")), "");
}

}  // namespace
}  // namespace korvane::sim
