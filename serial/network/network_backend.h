// A serial port reached over the network (see serial/network/network_port.h) as the
// port's backend: the connection carries the bytes, the server owns the
// serial port's settings and puts them back when the connection closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/debug_output.h"
#include "base/result.h"
#include "serial/network/network_port.h"
#include "serial/port_backend.h"

namespace korvane {

class NetworkBackend final : public PortBackend {
 public:
  // Connects to the server named by `name` ("rfc2217://HOST:PORT" or
  // "tcp://HOST:PORT") and, over RFC 2217, asks for the rate `baud_text`,
  // holding the rate the server reports to the same 3 % as a driver's. As
  // for a tty, the backend is handed out in `opened` once connected, even
  // when setting it up fails afterwards. A server that cannot be reached
  // fails as a port that cannot be opened (status 2), a rate refused or
  // not confirmed with status 3.
  static Result Open(Output& out, SystemInterface& system, const char* name, const char* baud_text,
                     std::unique_ptr<PortBackend>& opened);
  explicit NetworkBackend(SystemInterface& system) : connection_(system) {}

  [[nodiscard]] int Descriptor() const override { return connection_.Descriptor(); }
  [[nodiscard]] long Baud() const override { return baud_; }

  std::optional<std::size_t> WaitAndRead(std::span<std::byte> buffer, std::uint32_t timeout_us,
                                         int& gone_error) override;
  std::size_t ReadArrived(std::span<std::byte> buffer, int& gone_error) override;
  std::size_t BytesWaiting() override { return connection_.Waiting(); }
  [[nodiscard]] bool HasHeldInput() const override { return connection_.HasBuffered(); }
  bool HasGone() override { return connection_.Closed(); }

  int Write(std::span<const std::byte> bytes) override { return connection_.Send(bytes); }
  // A connection that fails a send is gone, whatever the error.
  [[nodiscard]] bool WriteFailureMeansGone(int) const override { return true; }
  [[nodiscard]] const char* GoneCause() const override {
    return "the connection to its server was closed";
  }

  // Nothing waits to go out at this end of a connection; what has arrived
  // is discarded.
  void ClearBuffers() override { connection_.DiscardInput(); }
  int ChangeModemLines(ModemLineChange change, int lines) override {
    return connection_.ChangeModemLines(change, lines);
  }
  // XON and XOFF come through the byte stream: the connection pauses its
  // sending on them itself, as the kernel does for a tty.
  Result SetSoftwareFlowControl(bool on) override {
    connection_.SetSoftwareFlowControl(on);
    return Result::Success();
  }

 private:
  Result SetRate(Output& out, const char* name, long asked);

  NetworkPort connection_;
  long baud_ = 0;
};

}  // namespace korvane
