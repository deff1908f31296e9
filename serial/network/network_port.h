// A serial port reached over the network: "rfc2217://HOST:PORT", Telnet
// with the COM-PORT-OPTION (the server sets rate, frame and modem lines of
// its serial port as korvane asks), or "tcp://HOST:PORT", a raw byte stream
// to a port whose settings are the server's business. The port carries its
// bytes over one of these when its name is such an address (see
// serial/network/network_backend.h); nothing above the serial layer sees the
// difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/system_interface.h"
#include "os/unique_fd.h"
#include "serial/network/telnet_stream.h"

namespace korvane {

enum class NetworkProtocol { Rfc2217, RawTcp };

struct NetworkAddress {
  NetworkProtocol Protocol = NetworkProtocol::Rfc2217;
  std::string Host;     // without the brackets of an IPv6 address
  std::string Service;  // the port number, as written
};

// True when `name` starts with one of the network schemes.
[[nodiscard]] bool IsNetworkPortName(std::string_view name);

// The address in a port name "rfc2217://HOST:PORT" or "tcp://HOST:PORT"
// (an IPv6 host in brackets); nothing when it is not of that form or its
// port is not a number from 1 to 65535.
[[nodiscard]] std::optional<NetworkAddress> ParseNetworkAddress(std::string_view name);

class NetworkPort {
 public:
  explicit NetworkPort(SystemInterface& system) : system_(system) {}

  // Connects to `address` (each resolved address in turn, each connection
  // attempt bounded), then, for RFC 2217, negotiates the COM-PORT-OPTION
  // and sets `baud`, 8N1, no flow control and purges the server's buffers.
  // Returns 0, or the error number that stopped it with `refusal` naming
  // the step.
  int Connect(const NetworkAddress& address, std::string& refusal);

  // RFC 2217 only: asks for `baud` and waits (bounded) for the server's
  // answer; the rate it reports setting, or nothing when it did not answer.
  std::optional<std::uint32_t> SetBaud(std::uint32_t baud);

  [[nodiscard]] int Descriptor() const { return socket_.Get(); }
  [[nodiscard]] NetworkProtocol Protocol() const { return protocol_; }

  // Waits up to `timeout_us` for target bytes: 1 when some are there, 0
  // after that much silence, -1 once the connection has closed. Telnet
  // commands alone do not end the wait.
  int WaitData(std::uint32_t timeout_us);
  // Hands out target bytes already received; their count.
  std::size_t Take(std::span<std::byte> buffer);
  // Target bytes received and not taken yet, without a look at the socket.
  [[nodiscard]] bool HasBuffered() const { return !received_.empty(); }
  // Target bytes received and not taken, after taking in whatever arrived.
  std::size_t Waiting();
  // Discards target bytes received and not taken, after taking in whatever
  // arrived.
  void DiscardInput();

  // Sends `data` (escaped for Telnet), waiting for room at most the write
  // stall limit, and while the target holds XOFF with software flow
  // control on. 0, or the error number that stopped it.
  int Send(std::span<const std::byte> data);

  // RFC 2217: sets or clears DTR and RTS (TIOCM_DTR, TIOCM_RTS bits in
  // `lines`) on the server's port; ENOTTY on a raw connection.
  int ChangeModemLines(ModemLineChange change, int lines);

  // Software flow control: XOFF and XON from the target pause and resume
  // what is sent, and are not handed out as data.
  void SetSoftwareFlowControl(bool on);

  // True once the connection has closed or failed; what closed it.
  [[nodiscard]] bool Closed() { Pump(0); return closed_error_ != 0; }
  [[nodiscard]] int ClosedError() const { return closed_error_; }

 private:
  // One wait of at most `timeout_us` and one receive, taken apart.
  void Pump(std::uint32_t timeout_us);
  void TakeReceived(std::span<const std::byte> received);
  int SendRaw(std::span<const std::byte> bytes);
  int SendCommand(std::span<const std::byte> command);

  SystemInterface& system_;
  UniqueFd socket_;
  NetworkProtocol protocol_ = NetworkProtocol::RawTcp;
  TelnetStream telnet_;
  std::deque<std::byte> received_;
  int closed_error_ = 0;
  bool flow_control_ = false;
  bool stopped_ = false;  // XOFF received, XON not yet
};

}  // namespace korvane
