// The Telnet side of a network port: what the server's stream decodes to,
// what korvane answers, what goes on the wire, and which port names are
// network addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "serial/network/network_port.h"
#include "serial/network/telnet_stream.h"

namespace korvane {
namespace {

using namespace telnet;

// Converts each int to a std::byte, so test vectors can mix named Telnet constants with raw
// values. Every value used in this file fits in one byte.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (const int value : values) out.push_back(static_cast<std::byte>(value));
  return out;
}

// The two outputs of TelnetStream::Take, gathered across calls: decoded data bytes for the caller,
// and negotiation replies to send back to the server.
struct Taken {
  std::vector<std::byte> data;
  std::vector<std::byte> replies;
};

// Feeds `stream` one byte per read: every command split at every point.
Taken TakeByteByByte(TelnetStream& telnet, const std::vector<std::byte>& stream) {
  // One span of one byte per call. A command split at any point therefore has to be carried over
  // in the stream's own state. The expectations also rely on Take adding to `data` and `replies`
  // rather than replacing them.
  Taken out;
  for (const std::byte byte : stream) {
    telnet.Take(std::span(&byte, 1), out.data, out.replies);
  }
  return out;
}

// Each case starts a fresh stream and calls Offers first, so the server's bytes count as answers
// to korvane's own offers. The test then checks the replies and the resulting COM-PORT-OPTION
// state.
TEST(TelnetStream, NegotiationAnswersOnlyChangesAndRefusesWhatIsNotWanted) {
  struct Case {
    const char* what;
    std::vector<std::byte> from_server;
    std::vector<std::byte> replies;
    ComPortState com_port;
  };
  const Case kCases[] = {
      {"grants of what was offered need no answer",
       Bytes({kIac, kDo, kComPortOption, kIac, kWill, kBinary, kIac, kDo, kBinary}), {},
       ComPortState::Agreed},
      {"echo and terminal type are refused",
       Bytes({kIac, kWill, 1, kIac, kDo, 24}), Bytes({kIac, kDont, 1, kIac, kWont, 24}),
       ComPortState::Unanswered},
      {"a refused COM-PORT-OPTION is acknowledged once",
       Bytes({kIac, kDont, kComPortOption, kIac, kDont, kComPortOption}),
       Bytes({kIac, kWont, kComPortOption}), ComPortState::Refused},
      {"a WONT for an option already off is not answered",
       Bytes({kIac, kWont, 1}), {}, ComPortState::Unanswered},
      {"a server that withdraws binary is told DONT",
       Bytes({kIac, kWont, kBinary}), Bytes({kIac, kDont, kBinary}), ComPortState::Unanswered},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    TelnetStream telnet;
    (void)telnet.Offers();
    const Taken taken = TakeByteByByte(telnet, test.from_server);
    // Negotiation bytes alone must never produce data, in any case.
    EXPECT_TRUE(taken.data.empty());
    EXPECT_EQ(taken.replies, test.replies);
    EXPECT_EQ(telnet.ComPort(), test.com_port);
  }
}

TEST(TelnetStream, DataKeepsEscapedFfAndSkipsCommandsAndSubnegotiations) {
  TelnetStream telnet;
  (void)telnet.Offers();
  // "A", an escaped 0xFF, a NOP, the rate answer (115200 with an escaped
  // 0xFF-free value), "B", an unknown subnegotiation with an escaped 0xFF.
  const Taken taken = TakeByteByByte(
      telnet, Bytes({'A', kIac, kIac, kIac, 241, kIac, kSb, kComPortOption, 101, 0x00, 0x01, 0xC2,
                     0x00, kIac, kSe, 'B', kIac, kSb, 99, kIac, kIac, kIac, kSe, 'C'}));
  // The doubled 0xFF comes out as a single 0xFF. The NOP, the rate subnegotiation and the unknown
  // subnegotiation (including its doubled 0xFF) yield nothing.
  EXPECT_EQ(taken.data, Bytes({'A', 0xFF, 'B', 'C'}));
  EXPECT_TRUE(taken.replies.empty());
  // The rate value bytes 00 01 C2 00 read big-endian give 0x0001C200, which is 115200.
  EXPECT_EQ(telnet.ReportedBaud(), 115200U);
}

TEST(TelnetStream, RateAnswerWithAnEscapedFfByteIsRead) {
  TelnetStream telnet;
  std::vector<std::byte> data;
  std::vector<std::byte> replies;
  // 0x0000FFFF: the server doubles the 0xFF bytes of the value.
  const std::vector<std::byte> answer =
      Bytes({kIac, kSb, kComPortOption, 101, 0, 0, kIac, kIac, kIac, kIac, kIac, kSe});
  // The whole answer goes in one Take call, and no Offers call comes first: the rate answer is
  // read without any prior negotiation.
  telnet.Take(answer, data, replies);
  // After undoubling, the value bytes are 00 00 FF FF, which read big-endian give 0xFFFF.
  EXPECT_EQ(telnet.ReportedBaud(), 0xFFFFU);
  EXPECT_TRUE(data.empty());
}

TEST(TelnetStream, CommandsGoOutEscaped) {
  std::vector<std::byte> wire;
  AppendEscaped(Bytes({1, 0xFF, 2}), wire);
  EXPECT_EQ(wire, Bytes({1, 0xFF, 0xFF, 2}));
  // 230400 is 0x00038400, sent big-endian as 00 03 84 00 between the IAC SB option and IAC SE
  // framing.
  EXPECT_EQ(SetBaudRateCommand(230400),
            Bytes({kIac, kSb, kComPortOption, kSetBaudRate, 0, 3, 0x84, 0, kIac, kSe}));
  // Only the value byte 0xFF is doubled. The framing IAC bytes stay single.
  EXPECT_EQ(SetBaudRateCommand(0xFF),
            Bytes({kIac, kSb, kComPortOption, kSetBaudRate, 0, 0, 0, 0xFF, 0xFF, kIac, kSe}));
}

TEST(NetworkAddress, PortNamesParseOrAreRefused) {
  struct Case {
    const char* name;
    bool network;
    bool valid;
    NetworkProtocol protocol;
    const char* host;
    const char* service;
  };
  // An IPv6 host needs brackets, which are stripped from Host. A missing port, a port of 0 or
  // 65536, an empty host, a non-digit port and unbracketed IPv6 are all refused. Device paths and
  // an unknown scheme are not network names at all.
  const Case kCases[] = {
      {"rfc2217://127.0.0.1:4001", true, true, NetworkProtocol::Rfc2217, "127.0.0.1", "4001"},
      {"tcp://exporter.lab:2000", true, true, NetworkProtocol::RawTcp, "exporter.lab", "2000"},
      {"rfc2217://[::1]:65535", true, true, NetworkProtocol::Rfc2217, "::1", "65535"},
      {"rfc2217://host", true, false, {}, "", ""},
      {"tcp://host:0", true, false, {}, "", ""},
      {"tcp://host:65536", true, false, {}, "", ""},
      {"tcp://:4001", true, false, {}, "", ""},
      {"tcp://host:40x1", true, false, {}, "", ""},
      {"tcp://::1:4001", true, false, {}, "", ""},
      {"/dev/ttyUSB0", false, false, {}, "", ""},
      {"telnet://host:23", false, false, {}, "", ""},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    // A name is judged a network name by its scheme alone, even when the rest is malformed.
    // Whether it parses is a separate question.
    EXPECT_EQ(IsNetworkPortName(test.name), test.network);
    const std::optional<NetworkAddress> address = ParseNetworkAddress(test.name);
    // ASSERT rather than EXPECT, so the fields of an empty optional are never read.
    ASSERT_EQ(address.has_value(), test.valid);
    if (address) {
      EXPECT_EQ(address->Protocol, test.protocol);
      EXPECT_EQ(address->Host, test.host);
      EXPECT_EQ(address->Service, test.service);
    }
  }
}

}  // namespace
}  // namespace korvane
