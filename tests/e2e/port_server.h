// Debian's ser2net on 127.0.0.1 sharing a korvane-sim pseudo-terminal over
// the network, as a board farm's exporter shares its USB-serial adapters:
// one RFC 2217 (Telnet) port and one raw TCP port for the same device.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane::e2e {

// The ser2net program, or nothing when it is not installed.
std::optional<std::string> FindSer2net();

class PortServer {
 public:
  // Starts ser2net for `device` and waits (bounded) until both ports
  // listen; ports are taken free from the system, and taken again if
  // another program got one first. Nothing when ser2net would not start.
  static std::unique_ptr<PortServer> Start(const std::string& ser2net, const std::string& device);
  ~PortServer();
  PortServer(const PortServer&) = delete;
  PortServer& operator=(const PortServer&) = delete;

  [[nodiscard]] std::string Rfc2217Url() const;
  [[nodiscard]] std::string TcpUrl() const;
  [[nodiscard]] int Rfc2217Port() const { return rfc2217_port_; }
  [[nodiscard]] std::string Output();

 private:
  PortServer() = default;

  testing::ScopedTempDir dir_;
  std::unique_ptr<testing::ChildProcess> child_;
  int rfc2217_port_ = 0;
  int tcp_port_ = 0;
};

}  // namespace korvane::e2e
