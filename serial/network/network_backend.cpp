// Unlike a tty, a network port has no local settings to save or lock: the
// server owns the serial port and lets one client at a time have it.
#include "serial/network/network_backend.h"

#include <string>

#include "base/debug_output.h"
#include "serial/baud_rate.h"

namespace korvane {

Result NetworkBackend::Open(Output& out, SystemInterface& system, const char* name,
                            const char* baud_text, std::unique_ptr<PortBackend>& opened) {
  const std::optional<LineSpeed> speed = FindLineSpeed(baud_text);
  if (!speed) {
    out.Printf(1, "unknown baudrate %s\n", baud_text);
    out.Printf(1, "The baud rate must lie between %ld and %ld.\n", kLowestBaud, kHighestBaud);
    return Result::Failure(Reason::PortSettings);
  }
  const std::optional<NetworkAddress> address = ParseNetworkAddress(name);
  if (!address) {
    // CheckPortName refused it already; a caller that did not ask is told.
    out.Printf(
        1, "COM-Port %s: a network port is written rfc2217://HOST:PORT or tcp://HOST:PORT\n", name);
    return Result::Failure(Reason::PortOpen);
  }
  auto backend = std::make_unique<NetworkBackend>(system);
  std::string refusal;
  if (const int error = backend->connection_.Connect(*address, refusal); error != 0) {
    out.Printf(1, "Can't open COM-Port %s ! (Error: %dd (0x%X))\n", name, error,
                static_cast<unsigned>(error));
    out.Printf(1, "COM-Port %s: %s\n", name, refusal.c_str());
    return Result::Failure(Reason::PortOpen);
  }
  NetworkBackend& network = *backend;
  opened = std::move(backend);
  out.Printf(3, "COM-Port %s opened...\n", name);
  if (address->Protocol == NetworkProtocol::RawTcp) {
    // The server's serial port runs at whatever rate it was set up with.
    network.baud_ = speed->Number;
    return Result::Success();
  }
  return network.SetRate(out, name, speed->Number);
}

// Over RFC 2217 the rate is asked for and the rate the server reports
// setting is held to the same 3 % as a driver's.
Result NetworkBackend::SetRate(Output& out, const char* name, long asked) {
  const std::optional<std::uint32_t> reported =
      connection_.SetBaud(static_cast<std::uint32_t>(asked));
  if (!reported) {
    out.Printf(1,
                "COM-Port %s: the server did not confirm the baud rate (RFC 2217 "
                "COM-PORT-OPTION); for a server without it, use tcp://HOST:PORT\n",
                name);
    return Result::Failure(Reason::PortSettings);
  }
  baud_ = static_cast<long>(*reported);
  if (!WithinBaudTolerance(asked, baud_)) {
    out.Printf(1, "COM-Port %s runs at %ld baud when asked for %ld: more than %ld %% off.\n", name,
                baud_, asked, kBaudTolerancePercent);
    return Result::Failure(Reason::PortSettings);
  }
  connection_.DiscardInput();
  return Result::Success();
}

std::optional<std::size_t> NetworkBackend::WaitAndRead(std::span<std::byte> buffer,
                                                       std::uint32_t timeout_us, int& gone_error) {
  const int ready = connection_.WaitData(timeout_us);
  if (ready < 0) {
    gone_error = connection_.ClosedError();
    return 0;
  }
  if (ready == 0) {
    return std::nullopt;
  }
  return connection_.Take(buffer);
}

std::size_t NetworkBackend::ReadArrived(std::span<std::byte> buffer, int& gone_error) {
  return WaitAndRead(buffer, 0, gone_error).value_or(0);
}

}  // namespace korvane
