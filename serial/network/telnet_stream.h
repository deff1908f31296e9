// The Telnet side of a network port (RFC 854, RFC 2217): data bytes 0xFF
// doubled on the way out and undoubled on the way in, the server's option
// negotiation answered, and the COM-PORT-OPTION commands that set a remote
// serial port's rate, frame, modem lines and buffers. No descriptor here:
// bytes in, bytes out, so that every corner of it can be tested and fuzzed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane {

namespace telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// COM-PORT-OPTION commands from the client; the server answers each with
// the same number plus 100.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerReplyOffset = 100;

// Values of SET-CONTROL.
inline constexpr std::uint8_t kNoFlowControl = 1;
inline constexpr std::uint8_t kDtrOn = 8;
inline constexpr std::uint8_t kDtrOff = 9;
inline constexpr std::uint8_t kRtsOn = 11;
inline constexpr std::uint8_t kRtsOff = 12;

inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kOneStopBit = 1;
inline constexpr std::uint8_t kPurgeBoth = 3;

}  // namespace telnet

// Where the server stands on the COM-PORT-OPTION.
enum class ComPortState { Unanswered, Agreed, Refused };

// One Telnet connection's receive and negotiation state.
class TelnetStream {
 public:
  // The client's opening offers: binary both ways, no go-ahead, and the
  // COM-PORT-OPTION.
  [[nodiscard]] std::vector<std::byte> Offers();

  // Takes bytes as they came from the server: data bytes are appended to
  // `data`, answers the negotiation calls for to `replies` (to be sent back
  // in order, ahead of any later data).
  void Take(std::span<const std::byte> received, std::vector<std::byte>& data,
            std::vector<std::byte>& replies);

  [[nodiscard]] ComPortState ComPort() const { return com_port_; }
  // The rate the server last reported setting (its SET-BAUDRATE answer).
  [[nodiscard]] std::optional<std::uint32_t> ReportedBaud() const { return reported_baud_; }
  // Forgets the last reported rate, before a new one is asked for.
  void ForgetReportedBaud() { reported_baud_.reset(); }

 private:
  enum class State { Data, Command, Option, Sub, SubCommand };

  void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::byte>& replies);
  void FinishSubnegotiation();

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::vector<std::uint8_t> sub_;
  bool sub_overflow_ = false;
  // What each side has said it does, so that only a change is answered
  // (RFC 854: never acknowledge a state already in force, or two ends loop).
  std::array<bool, 256> we_do_{};
  std::array<bool, 256> they_do_{};
  ComPortState com_port_ = ComPortState::Unanswered;
  std::optional<std::uint32_t> reported_baud_;
};

// `data` as it goes on the wire: every 0xFF doubled.
void AppendEscaped(std::span<const std::byte> data, std::vector<std::byte>& out);

// One COM-PORT-OPTION command with its value, escaped.
[[nodiscard]] std::vector<std::byte> ComPortCommand(std::uint8_t command,
                                                    std::span<const std::uint8_t> value);

// SET-BAUDRATE with `baud` in network order.
[[nodiscard]] std::vector<std::byte> SetBaudRateCommand(std::uint32_t baud);

}  // namespace korvane
