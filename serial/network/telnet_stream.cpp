// The receive side is a small state machine over the Telnet command
// grammar; a server may split any command across reads, so the state lives
// between calls. Subnegotiations are bounded: a server that never ends one
// costs a fixed buffer, and what follows its end is data again.
#include "serial/network/telnet_stream.h"

#include <algorithm>

namespace korvane {

namespace {

using namespace telnet;

// A COM-PORT-OPTION answer is the command and at most four value bytes;
// anything longer is kept only as far as this.
constexpr std::size_t kSubnegotiationLimit = 64;

// The options korvane asks for or agrees to, on both sides.
constexpr bool Wanted(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}
static_assert(Wanted(kComPortOption) && !Wanted(1), "echo is never wanted");

void Append(std::vector<std::byte>& out, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    out.push_back(static_cast<std::byte>(byte));
  }
}

}  // namespace

std::vector<std::byte> TelnetStream::Offers() {
  std::vector<std::byte> out;
  Append(out, {kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSuppressGoAhead, kIac, kDo,
               kSuppressGoAhead, kIac, kWill, kComPortOption});
  we_do_[kBinary] = true;
  we_do_[kSuppressGoAhead] = true;
  we_do_[kComPortOption] = true;
  // Asked for, not yet granted: a DO or WILL that grants them is no change
  // to answer, a refusal is.
  they_do_[kBinary] = true;
  they_do_[kSuppressGoAhead] = true;
  return out;
}

void TelnetStream::Negotiate(std::uint8_t verb, std::uint8_t option,
                             std::vector<std::byte>& replies) {
  switch (verb) {
    case kDo:
      if (option == kComPortOption) {
        com_port_ = ComPortState::Agreed;
      }
      if (!we_do_[option]) {
        const bool agree = Wanted(option);
        we_do_[option] = agree;
        Append(replies, {kIac, agree ? kWill : kWont, option});
      }
      break;
    case kDont:
      if (option == kComPortOption) {
        com_port_ = ComPortState::Refused;
      }
      if (we_do_[option]) {
        we_do_[option] = false;
        Append(replies, {kIac, kWont, option});
      }
      break;
    case kWill:
      if (!they_do_[option]) {
        const bool agree = Wanted(option);
        they_do_[option] = agree;
        Append(replies, {kIac, agree ? kDo : kDont, option});
      }
      break;
    case kWont:
      if (they_do_[option]) {
        they_do_[option] = false;
        Append(replies, {kIac, kDont, option});
      }
      break;
    default:
      break;
  }
}

void TelnetStream::FinishSubnegotiation() {
  if (sub_overflow_ || sub_.size() < 2 || sub_[0] != kComPortOption) {
    return;
  }
  // The server's answer to SET-BAUDRATE: the rate it set, four bytes in
  // network order.
  if (sub_[1] == kSetBaudRate + kServerReplyOffset && sub_.size() == 6) {
    reported_baud_ = (std::uint32_t{sub_[2]} << 24) | (std::uint32_t{sub_[3]} << 16) |
                     (std::uint32_t{sub_[4]} << 8) | std::uint32_t{sub_[5]};
  }
}

void TelnetStream::Take(std::span<const std::byte> received, std::vector<std::byte>& data,
                        std::vector<std::byte>& replies) {
  for (const std::byte raw : received) {
    const auto byte = static_cast<std::uint8_t>(raw);
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Command;
        } else {
          data.push_back(raw);
        }
        break;
      case State::Command:
        if (byte == kIac) {
          data.push_back(raw);  // a doubled 0xFF: one data byte
          state_ = State::Data;
        } else if (byte == kDo || byte == kDont || byte == kWill || byte == kWont) {
          verb_ = byte;
          state_ = State::Option;
        } else if (byte == kSb) {
          sub_.clear();
          sub_overflow_ = false;
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, go-ahead, break and the like: nothing to do
        }
        break;
      case State::Option:
        Negotiate(verb_, byte, replies);
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == kIac) {
          state_ = State::SubCommand;
        } else if (sub_.size() < kSubnegotiationLimit) {
          sub_.push_back(byte);
        } else {
          sub_overflow_ = true;
        }
        break;
      case State::SubCommand:
        if (byte == kIac) {
          // A doubled 0xFF inside the subnegotiation's value.
          if (sub_.size() < kSubnegotiationLimit) {
            sub_.push_back(byte);
          } else {
            sub_overflow_ = true;
          }
          state_ = State::Sub;
        } else {
          // SE ends it; any other command ends it too, as a lenient peer
          // would read a server that forgot the SE.
          if (byte == kSe) {
            FinishSubnegotiation();
          }
          state_ = State::Data;
        }
        break;
    }
  }
}

void AppendEscaped(std::span<const std::byte> data, std::vector<std::byte>& out) {
  out.reserve(out.size() + data.size());
  for (const std::byte byte : data) {
    out.push_back(byte);
    if (static_cast<std::uint8_t>(byte) == kIac) {
      out.push_back(byte);
    }
  }
}

std::vector<std::byte> ComPortCommand(std::uint8_t command, std::span<const std::uint8_t> value) {
  std::vector<std::byte> out;
  Append(out, {kIac, kSb, kComPortOption, command});
  AppendEscaped(std::as_bytes(value), out);
  Append(out, {kIac, kSe});
  return out;
}

std::vector<std::byte> SetBaudRateCommand(std::uint32_t baud) {
  const std::array<std::uint8_t, 4> value{
      static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
      static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
  return ComPortCommand(kSetBaudRate, value);
}

}  // namespace korvane
