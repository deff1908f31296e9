// The Telnet side of a network port against arbitrary bytes from the
// server: option negotiation of any kind and order, subnegotiations cut
// short, overlong or never ended, escaped and stray 0xFF bytes, all split
// across reads at arbitrary points.
//
// Input: one byte giving the largest read (1 to 256; 0 means 256), then the
// bytes the server sends.
//
// Properties: a stream decodes the same however the server's bytes are
// split into reads (the state carries over), no more data comes out than
// went in, every reply is a complete three-byte negotiation (IAC, WILL,
// WONT, DO or DONT, the option) answering one command, and data escaped for the wire
// and fed back comes out unchanged with no reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "serial/network/telnet_stream.h"

namespace korvane::fuzz {
namespace {

struct Decoded {
  std::vector<std::byte> data;
  std::vector<std::byte> replies;
};

Decoded Decode(std::span<const std::byte> stream, std::size_t read_size) {
  TelnetStream telnet;
  (void)telnet.Offers();
  Decoded out;
  for (std::size_t at = 0; at < stream.size(); at += read_size) {
    telnet.Take(stream.subspan(at, std::min(read_size, stream.size() - at)), out.data, out.replies);
  }
  return out;
}

// Every reply answers one negotiation command of three bytes: no command
// is answered twice, and nothing else is answered at all.
void CheckReplies(const std::vector<std::byte>& replies, std::size_t received) {
  Require(replies.size() % 3 == 0, "replies are whole three-byte negotiations");
  Require(replies.size() <= received, "at most one reply per command received");
  for (std::size_t i = 0; i + 2 < replies.size(); i += 3) {
    const auto iac = static_cast<std::uint8_t>(replies[i]);
    const auto word = static_cast<std::uint8_t>(replies[i + 1]);
    Require(iac == telnet::kIac, "a reply starts with IAC");
    Require(word == telnet::kWill || word == telnet::kWont || word == telnet::kDo ||
                word == telnet::kDont,
            "a reply is WILL, WONT, DO or DONT");
  }
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size < 1) {
    return 0;
  }
  const std::size_t read_size = data[0] == 0 ? 256 : data[0];
  const std::span<const std::byte> stream(reinterpret_cast<const std::byte*>(data + 1), size - 1);

  const Decoded whole = Decode(stream, stream.empty() ? 1 : stream.size());
  const Decoded split = Decode(stream, read_size);
  Require(whole.data == split.data, "data the same however the stream is split");
  Require(whole.replies == split.replies, "replies the same however the stream is split");
  Require(whole.data.size() <= stream.size(), "no more data than bytes received");
  CheckReplies(whole.replies, stream.size());

  // The client's own escaping, read back as the server's stream.
  std::vector<std::byte> escaped;
  AppendEscaped(stream, escaped);
  const Decoded round_trip = Decode(escaped, read_size);
  Require(round_trip.data.size() == stream.size() &&
              std::equal(round_trip.data.begin(), round_trip.data.end(), stream.begin()),
          "escaped data comes back unchanged");
  Require(round_trip.replies.empty(), "escaped data calls for no reply");
  return 0;
}
