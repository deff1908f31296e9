// The socket is non-blocking once connected: every wait is one of the
// system seam's bounded waits, and a send that finds no room takes in what
// the server sends meanwhile, so that neither side's buffers can hold the
// other up.
#include "serial/network/network_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "os/write_all.h"
#include "serial/port_wait.h"

namespace korvane {

namespace {

using namespace std::chrono_literals;

// IsNetworkPortName and ParseNetworkAddress both match names against these two prefixes. Neither
// prefix begins the other, so the order of the checks cannot change the result.
constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kTcpScheme = "tcp://";

// One connection attempt to one address.
constexpr std::chrono::milliseconds kConnectLimit{10000};
// The server's answer to the rate asked for (RFC 2217 servers answer every
// command; one that does not within this does not speak the option).
constexpr std::chrono::milliseconds kServerAnswerLimit = 3000ms;
// The longest wait between two looks at the input while a send waits for
// room.
constexpr std::chrono::milliseconds kRoomWait{50};

// These bytes are acted on only while flow_control_ is on. TakeReceived then turns them into
// stopped_ changes and drops them from the data.
constexpr std::byte kXon{0x11};
constexpr std::byte kXoff{0x13};

// Rounds the time left up to whole microseconds, so 1500 ns becomes 2 µs rather than a zero-length
// poll that would spin. It caps the result at kPortWaitUs, so one Pump never waits longer; the
// callers' loops wait again until their deadline. Zero or negative time gives 0, a plain poll.
std::uint32_t Microseconds(std::chrono::nanoseconds duration) {
  const auto us = std::chrono::ceil<std::chrono::microseconds>(duration).count();
  return us <= 0 ? 0U : static_cast<std::uint32_t>(std::min<long long>(us, kPortWaitUs));
}

// Connects `fd` to `address`, at most kConnectLimit: 0 or the error.
int ConnectBounded(SystemInterface& system, int fd, const SocketAddress& address) {
  if (system.Connect(fd, address) == 0) {
    return 0;
  }
  // The socket is non-blocking, so EINPROGRESS means the attempt is still under way. Any other
  // errno is the attempt's failure.
  if (errno != EINPROGRESS) {
    return errno;
  }
  // Writability means the attempt has finished, well or badly. A result of 0 means the 10000 ms
  // ran out first.
  const int ready = system.WaitWritable(fd, static_cast<int>(kConnectLimit.count()));
  if (ready == 0) {
    return ETIMEDOUT;
  }
  if (ready < 0) {
    return errno;
  }
  // The socket's pending error tells success (0) from a refused or failed connection.
  return system.SocketError(fd);
}

}  // namespace

bool IsNetworkPortName(std::string_view name) {
  return name.starts_with(kRfc2217Scheme) || name.starts_with(kTcpScheme);
}

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view name) {
  NetworkAddress address;
  if (name.starts_with(kRfc2217Scheme)) {
    address.Protocol = NetworkProtocol::Rfc2217;
    name.remove_prefix(kRfc2217Scheme.size());
  } else if (name.starts_with(kTcpScheme)) {
    address.Protocol = NetworkProtocol::RawTcp;
    name.remove_prefix(kTcpScheme.size());
  } else {
    return std::nullopt;
  }
  std::string_view host;
  std::string_view service;
  // A bracketed host needs ':' right after ']'. For example "[::1]:4000" gives host "::1" and
  // service "4000".
  if (name.starts_with('[')) {
    const std::size_t close = name.find(']');
    if (close == std::string_view::npos || name.substr(close + 1, 1) != ":") {
      return std::nullopt;
    }
    host = name.substr(1, close - 1);
    service = name.substr(close + 2);
  } else {
    // The last colon splits host from port. Another colon before it, as in an unbracketed
    // "::1:4000", is refused because the split would be ambiguous.
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos ||
        name.substr(0, colon).find(':') != std::string_view::npos) {
      return std::nullopt;
    }
    host = name.substr(0, colon);
    service = name.substr(colon + 1);
  }
  // from_chars must use up the whole service. "40x" fails the end check, while "0" and "70000"
  // fail the range check.
  unsigned number = 0;
  const auto [end, error] =
      std::from_chars(service.data(), service.data() + service.size(), number);
  if (host.empty() || service.empty() || error != std::errc() ||
      end != service.data() + service.size() || number == 0 || number > 65535) {
    return std::nullopt;
  }
  address.Host = host;
  address.Service = service;
  return address;
}

int NetworkPort::Connect(const NetworkAddress& address, std::string& refusal) {
  protocol_ = address.Protocol;
  std::string resolver_refusal;
  const std::vector<SocketAddress> found =
      system_.ResolveStreamAddress(address.Host.c_str(), address.Service.c_str(), resolver_refusal);
  // The resolver's own text goes into refusal after the host name. The code then returns
  // EHOSTUNREACH.
  if (found.empty()) {
    refusal = "host " + address.Host + " not found: " + resolver_refusal;
    return EHOSTUNREACH;
  }
  int error = 0;
  // Tries each resolved address in turn. Only a connected socket is moved into socket_. `error`
  // keeps the last failure, so when all fail, refusal names the last address's error.
  for (const SocketAddress& candidate : found) {
    UniqueFd fd(system_, system_.Socket(candidate.Family, candidate.Type, candidate.Protocol));
    if (!fd.IsOpen()) {
      error = errno;
      continue;
    }
    system_.SetNonBlocking(fd.Get(), true);
    error = ConnectBounded(system_, fd.Get(), candidate);
    if (error == 0) {
      socket_ = std::move(fd);
      break;
    }
  }
  if (!socket_.IsOpen()) {
    refusal = std::strerror(error);
    return error;
  }
  // Commands and answers are a few bytes each: sent at once, not gathered.
  system_.SetSocketOption(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, 1);
  // A raw stream has no Telnet layer, so nothing is negotiated or set.
  if (protocol_ == NetworkProtocol::RawTcp) {
    return 0;
  }
  using namespace telnet;
  // The option offers and the frame settings (8 data bits, no parity, one stop bit, no flow
  // control, then a purge of both buffers) go out in one send. The rate is not among them; SetBaud
  // sends it afterwards.
  std::vector<std::byte> opening = telnet_.Offers();
  const auto append = [&opening](const std::vector<std::byte>& command) {
    opening.insert(opening.end(), command.begin(), command.end());
  };
  append(ComPortCommand(kSetDataSize, std::array<std::uint8_t, 1>{8}));
  append(ComPortCommand(kSetParity, std::array<std::uint8_t, 1>{kParityNone}));
  append(ComPortCommand(kSetStopSize, std::array<std::uint8_t, 1>{kOneStopBit}));
  append(ComPortCommand(kSetControl, std::array<std::uint8_t, 1>{kNoFlowControl}));
  append(ComPortCommand(kPurgeData, std::array<std::uint8_t, 1>{kPurgeBoth}));
  if (const int sent = SendRaw(opening); sent != 0) {
    refusal = std::strerror(sent);
    return sent;
  }
  return 0;
}

std::optional<std::uint32_t> NetworkPort::SetBaud(std::uint32_t baud) {
  // Forgets any earlier report, so that a report left over from before cannot pass as the answer
  // to this request.
  telnet_.ForgetReportedBaud();
  if (SendCommand(SetBaudRateCommand(baud)) != 0) {
    return std::nullopt;
  }
  const std::chrono::nanoseconds deadline = system_.MonotonicNow() + kServerAnswerLimit;
  // The wait ends on a reported rate, a DONT for the COM-PORT-OPTION, a closed connection, or 3000
  // ms, whichever comes first.
  while (!telnet_.ReportedBaud() && telnet_.ComPort() != ComPortState::Refused &&
         closed_error_ == 0) {
    const std::chrono::nanoseconds left = deadline - system_.MonotonicNow();
    if (left <= 0ns) {
      break;
    }
    // Pump feeds arrivals through TakeReceived into telnet_, which records the reported rate.
    // Target bytes that arrive meanwhile go to received_.
    Pump(Microseconds(left));
  }
  // Bytes the target sent meanwhile are the same as on a tty just set up:
  // whatever the line held before korvane spoke, discarded there too.
  return telnet_.ReportedBaud();
}

// Over RFC 2217, telnet_ splits the bytes into target data and option replies, and the replies go
// out at once. A failed reply send is not returned here. With flow control on, data 41 13 42
// queues 41 42 and sets stopped_.
void NetworkPort::TakeReceived(std::span<const std::byte> received) {
  std::vector<std::byte> data;
  if (protocol_ == NetworkProtocol::Rfc2217) {
    std::vector<std::byte> replies;
    telnet_.Take(received, data, replies);
    if (!replies.empty()) {
      (void)SendRaw(replies);
    }
  } else {
    data.assign(received.begin(), received.end());
  }
  for (const std::byte byte : data) {
    if (flow_control_ && (byte == kXon || byte == kXoff)) {
      stopped_ = byte == kXoff;
      continue;
    }
    received_.push_back(byte);
  }
}

// Does nothing once the connection is closed. One call takes in at most 4096 bytes. A timeout or a
// failed wait leaves all state unchanged.
void NetworkPort::Pump(std::uint32_t timeout_us) {
  if (closed_error_ != 0 || !socket_.IsOpen()) {
    return;
  }
  const int ready = system_.WaitReadable(socket_.Get(), timeout_us);
  if (ready != 1) {
    return;
  }
  std::array<std::byte, 4096> buffer;
  const ssize_t got = system_.Receive(socket_.Get(), buffer.data(), buffer.size());
  if (got > 0) {
    TakeReceived(std::span(buffer.data(), static_cast<std::size_t>(got)));
  } else if (got == 0) {
    // A receive of 0 is the server's orderly close. It is recorded as ECONNRESET so that
    // closed_error_ is nonzero.
    closed_error_ = ECONNRESET;  // the server closed the connection
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    closed_error_ = errno;
  }
}

// The deadline is fixed once. A Pump may take in only Telnet commands, so the loop waits on for
// the rest of the time. Buffered data is checked before the close, so bytes received before a
// close are still handed out.
int NetworkPort::WaitData(std::uint32_t timeout_us) {
  const std::chrono::nanoseconds deadline =
      system_.MonotonicNow() + std::chrono::microseconds(timeout_us);
  for (;;) {
    if (!received_.empty()) {
      return 1;
    }
    if (closed_error_ != 0) {
      return -1;
    }
    const std::chrono::nanoseconds left = deadline - system_.MonotonicNow();
    if (left <= 0ns) {
      return 0;
    }
    Pump(Microseconds(left));
  }
}

// Bytes that do not fit in `buffer` stay at the front for the next call.
std::size_t NetworkPort::Take(std::span<std::byte> buffer) {
  const std::size_t count = std::min(buffer.size(), received_.size());
  std::copy_n(received_.begin(), count, buffer.begin());
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

std::size_t NetworkPort::Waiting() {
  Pump(0);
  return received_.size();
}

void NetworkPort::DiscardInput() {
  // Starting from SIZE_MAX makes the first poll run. The loop stops when a poll adds no target
  // bytes: silence, Telnet commands alone, or a closed connection.
  for (std::size_t before = SIZE_MAX; received_.size() != before;) {
    before = received_.size();
    Pump(0);
  }
  received_.clear();
}

// The stall clock restarts with every byte sent, so the limit bounds each stall, not the whole
// send. A send of 0 is treated like a full buffer.
int NetworkPort::SendRaw(std::span<const std::byte> bytes) {
  std::size_t done = 0;
  std::optional<std::chrono::nanoseconds> stalled_since;
  while (done < bytes.size()) {
    if (closed_error_ != 0) {
      return closed_error_;
    }
    const ssize_t sent = system_.Send(socket_.Get(), bytes.data() + done, bytes.size() - done);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
      stalled_since.reset();
      continue;
    }
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Recording the error makes WaitData, Closed and later sends see the connection as gone.
      closed_error_ = errno;
      return errno;
    }
    if (!stalled_since) {
      stalled_since = system_.MonotonicNow();
    } else if (system_.MonotonicNow() - *stalled_since >=
               std::chrono::milliseconds(kWriteStallLimitMs)) {
      return ETIMEDOUT;
    }
    // No room: what the server sends meanwhile is taken in, so that it can
    // go on reading.
    Pump(0);
    // Waits up to 50 ms for room. The result does not matter, because the loop simply tries the
    // send again.
    system_.WaitWritable(socket_.Get(), static_cast<int>(kRoomWait.count()));
  }
  return 0;
}

int NetworkPort::SendCommand(std::span<const std::byte> command) {
  if (protocol_ != NetworkProtocol::Rfc2217) {
    // Over raw TCP there are no commands, so rate and modem-line changes fail with ENOTTY.
    return ENOTTY;
  }
  return SendRaw(command);
}

int NetworkPort::Send(std::span<const std::byte> data) {
  if (flow_control_ && stopped_) {
    // The target said XOFF: nothing goes out until its XON, as a tty with
    // IXON holds its output.
    const std::chrono::nanoseconds since = system_.MonotonicNow();
    // Each Pump waits at most kPortWaitUs. If the connection closes during the wait, the loop ends
    // and SendRaw reports the close.
    while (stopped_ && closed_error_ == 0) {
      if (system_.MonotonicNow() - since >= std::chrono::milliseconds(kWriteStallLimitMs)) {
        return ETIMEDOUT;
      }
      Pump(kPortWaitUs);
    }
  }
  if (protocol_ == NetworkProtocol::RawTcp) {
    return SendRaw(data);
  }
  std::vector<std::byte> escaped;
  // Over RFC 2217 each 0xFF is doubled, so data 41 FF goes out as 41 FF FF.
  AppendEscaped(data, escaped);
  return SendRaw(escaped);
}

// Each line is its own SET-CONTROL command, DTR first. The first error stops the call, so RTS is
// left unchanged when DTR fails. With neither bit set, nothing is sent and the result is 0.
int NetworkPort::ChangeModemLines(ModemLineChange change, int lines) {
  using namespace telnet;
  const bool on = change == ModemLineChange::Set;
  if ((lines & TIOCM_DTR) != 0) {
    const std::array<std::uint8_t, 1> value{on ? kDtrOn : kDtrOff};
    if (const int error = SendCommand(ComPortCommand(kSetControl, value)); error != 0) {
      return error;
    }
  }
  if ((lines & TIOCM_RTS) != 0) {
    const std::array<std::uint8_t, 1> value{on ? kRtsOn : kRtsOff};
    if (const int error = SendCommand(ComPortCommand(kSetControl, value)); error != 0) {
      return error;
    }
  }
  return 0;
}

void NetworkPort::SetSoftwareFlowControl(bool on) {
  flow_control_ = on;
  // Clearing stopped_ keeps a pending XOFF from holding Send once flow control is off.
  if (!on) {
    stopped_ = false;
  }
}

}  // namespace korvane
