// The ADuC70xx loader model driven with packets built as AN-724 describes.
#include "sim/aduc_loader.h"

#include <gtest/gtest.h>

#include "sim/tests/recording_sink.h"

namespace korvane::sim {
namespace {

// Builds a loader packet from the two start bytes, a count n of 5 plus the data length, the
// command letter, the address big-endian, the data, and a checksum that makes n plus every body
// byte sum to zero modulo 256. For example, Packet('W', 0, "\x01") has n 6, sum 0x5E and checksum
// 0xA2.
std::string Packet(char command, std::uint32_t address, const std::string& data) {
  std::string packet = "\x07\x0E";
  const auto n = static_cast<std::uint8_t>(5 + data.size());
  std::string body(1, command);
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(address >> shift));
  body += data;
  std::uint8_t sum = n;
  for (char c : body) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  packet.push_back(static_cast<char>(n));
  packet += body;
  packet.push_back(static_cast<char>(0u - sum));
  return packet;
}

const std::string kAck(1, '\x06');
const std::string kNak(1, '\x07');

// The loader is declared last because it is constructed from references to the three members
// before it. The constructor's BeginSession leaves it waiting for the sync byte.
class SimulatedAduc {
 public:
  explicit SimulatedAduc(FaultPlan faults = {})
      : faults_(std::move(faults)), loader_("ADuC7026", faults_, transcript_, sink_) {
    loader_.BeginSession();
  }
  std::string Send(std::string_view bytes) {
    loader_.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return sink_.Take();
  }
  // A failing ASSERT here returns only from this helper, so the calling test goes on after the
  // failure is recorded.
  void Synchronise() {
    const std::string id = Send("\x08");
    ASSERT_EQ(id.size(), kAducIdLength);
    ASSERT_TRUE(id.starts_with("ADuC70"));
  }
  AducLoader& Loader() { return loader_; }

 private:
  FaultPlan faults_;
  Transcript transcript_;
  RecordingSink sink_;
  AducLoader loader_;
};

TEST(AducLoader, IdentifiesItselfAfterTheSyncByte) {
  SimulatedAduc aduc;
  EXPECT_EQ(aduc.Send("\x07\x0E"), "");  // nothing before autobaud
  aduc.Synchronise();
}

TEST(AducLoader, MassEraseWriteAndVerify) {
  SimulatedAduc aduc;
  aduc.Synchronise();
  // The fixed mass-erase packet of AN-724.
  EXPECT_EQ(aduc.Send(std::string("\x07\x0E\x06\x45\x00\x00\x00\x00\x00\xB5", 10)), kAck);
  EXPECT_EQ(aduc.Send(Packet('W', 0, "\x12\x34\x56")), kAck);
  EXPECT_EQ(aduc.Send(Packet('W', 0x80010, "\xAA")), kAck);  // the flash's own address
  const std::vector<std::uint8_t> flash = aduc.Loader().FlashContents();
  EXPECT_EQ(flash[0], 0x12);
  EXPECT_EQ(flash[2], 0x56);
  EXPECT_EQ(flash[0x10], 0xAA);
  // Offset 3 was never written after the mass erase, so it still reads as erased.
  EXPECT_EQ(flash[3], 0xFF);
  std::string rotated;
  for (char c : std::string("\x12\x34\x56")) {
    rotated.push_back(static_cast<char>(AducVerifyByte(static_cast<std::uint8_t>(c))));
  }
  // The verify packet carries each byte passed through AducVerifyByte; the same bytes sent
  // unchanged are refused.
  EXPECT_EQ(aduc.Send(Packet('V', 0, rotated)), kAck);
  EXPECT_EQ(aduc.Send(Packet('V', 0, "\x12\x34\x56")), kNak);
}

TEST(AducLoader, WritingOverDataLeavesTheAnd) {
  SimulatedAduc aduc;
  aduc.Synchronise();
  aduc.Send(Packet('W', 0x100, "\xF0"));
  aduc.Send(Packet('W', 0x100, "\x3C"));
  // Writing 0x3C over 0xF0 leaves 0xF0 AND 0x3C = 0x30, because writes do not set bits back. The
  // one-page erase that follows restores 0xFF.
  EXPECT_EQ(aduc.Loader().FlashContents()[0x100], 0x30);
  EXPECT_EQ(aduc.Send(Packet('E', 0x100, std::string(1, '\x01'))), kAck);  // one page
  EXPECT_EQ(aduc.Loader().FlashContents()[0x100], 0xFF);
}

TEST(AducLoader, RefusesBadPackets) {
  struct Case {
    const char* name;
    std::string packet;
  } const cases[] = {
      {"unknown command", Packet('Q', 0, "")},
      {"write beyond flash", Packet('W', kAducFlashBytes - 1, "\x01\x02")},
      {"mass erase elsewhere", Packet('E', 0x200, std::string(1, '\0'))},
      {"bad checksum", Packet('W', 0, "\x01").substr(0, 9) + "\x55"},
      {"too short", std::string("\x07\x0E\x02\x45\x00\xB9", 6)},
  };
  // The bad-checksum packet keeps the first nine of Packet's ten bytes and swaps its checksum 0xA2
  // for 0x55. The too-short one sums correctly but counts 2, below the 5 that command and address
  // take. Each case gets a fresh loader, and the follow-up write shows a refusal leaves it
  // listening.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedAduc aduc;
    aduc.Synchronise();
    EXPECT_EQ(aduc.Send(c.packet).substr(0, 1), kNak);
    EXPECT_EQ(aduc.Send(Packet('W', 0, "\x01")), kAck);  // and still listening
  }
}

TEST(AducLoader, InjectedRefusals) {
  FaultPlan faults;
  faults.nak_first = 2;
  faults.nak_every = 4;
  SimulatedAduc aduc(faults);
  aduc.Synchronise();
  std::string answers;
  for (int i = 0; i < 8; ++i) answers += aduc.Send(Packet('W', 0, "\xFF"));
  // Packets 1 and 2 are refused by nak_first, and packets 4 and 8 by nak_every.
  EXPECT_EQ(answers, kNak + kNak + kAck + kNak + kAck + kAck + kAck + kNak);
}

TEST(AducLoader, RefusesARunOfPackets) {
  FaultPlan faults;
  faults.nak_packets = {2, 3};
  SimulatedAduc aduc(faults);
  aduc.Synchronise();
  std::string answers;
  for (int i = 0; i < 6; ++i) answers += aduc.Send(Packet('W', 0, "\xFF"));
  // The expected answers refuse the second, third and fourth packets.
  EXPECT_EQ(answers, kAck + kNak + kNak + kNak + kAck + kAck);
}

TEST(AducLoader, ResetReturnsToAutobaudAndFaultsCountOn) {
  FaultPlan faults;
  faults.ignore_sync = 1;
  faults.nak_first = 1;
  SimulatedAduc aduc(faults);
  EXPECT_EQ(aduc.Send("\x08"), "");
  aduc.Synchronise();
  EXPECT_EQ(aduc.Send(Packet('W', 0, "\x01")), kNak);
  aduc.Send(std::string("\x07\x0E\x06", 3));  // half a packet when the reset comes
  // Reset drops the half packet and goes back to waiting for the sync byte. Neither ignore_sync
  // nor nak_first is spent again, so the next sync is answered and the next write is acknowledged.
  aduc.Loader().Reset();
  EXPECT_EQ(aduc.Send(Packet('W', 0, "\x01")), "");  // waiting for 0x08 again
  aduc.Synchronise();  // the ignored sync was this session's
  EXPECT_EQ(aduc.Send(Packet('W', 0, "\x01")), kAck);
}

TEST(AducLoader, IgnoresSyncAttemptsOnRequestAndRunsUserCode) {
  FaultPlan faults;
  faults.ignore_sync = 2;
  SimulatedAduc aduc(faults);
  EXPECT_EQ(aduc.Send("\x08\x08"), "");
  aduc.Synchronise();
  // Once the run packet is acknowledged, no later packet gets an answer.
  EXPECT_EQ(aduc.Send(Packet('R', 0, "")), kAck);
  EXPECT_EQ(aduc.Send(Packet('W', 0, "\x01")), "");  // user code runs
}

}  // namespace
}  // namespace korvane::sim
