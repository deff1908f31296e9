// The far end of a serial line, played from fuzz input at the operating-system
// seam. The program's port is one end of a local stream socket; each time it
// waits for the port, the next scripted step happens on the other end, so
// chunk boundaries are exactly the input's and silence costs no time.
//
// Script format, repeated to the end of the input:
//   0x00            silence: the wait times out (unless bytes are pending)
//   0xFE            the peer hangs up: every later wait reports the port
//                   readable and every read delivers nothing
//   0xFF            the wait reports the port readable, yet no byte is there
//   n (1 to 0xFD)   the next n bytes (fewer at the end of the input) arrive
//                   together
// With the script used up, a wait reports readable exactly when bytes are
// pending, as a real one would, so every receive loop ends.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>
#include <string>

#include "base/debug_output.h"
#include "serial/serial_port.h"
#include "serial/tty_backend.h"
#include "os/posix_system.h"

namespace korvane::fuzz {

class ChunkedPeer final : public PosixSystem {
 public:
  static constexpr std::uint8_t kSilence = 0x00;
  static constexpr std::uint8_t kHangUp = 0xFE;
  static constexpr std::uint8_t kReadyButEmpty = 0xFF;

  explicit ChunkedPeer(std::span<const std::uint8_t> script) : script_(script) {
    // A serial port whose far end is gone fails writes with EIO; a socket
    // would raise SIGPIPE instead, which no real port does.
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
      std::abort();
    }
    port_ = ends[0];
    peer_ = ends[1];
  }
  ~ChunkedPeer() override {
    ::close(port_);
    if (peer_ >= 0) ::close(peer_);
  }
  ChunkedPeer(const ChunkedPeer&) = delete;
  ChunkedPeer& operator=(const ChunkedPeer&) = delete;

  // The program's side: see PeerPort.
  [[nodiscard]] int PortFd() const { return port_; }

  // Every data byte the script delivered so far, in order.
  [[nodiscard]] const std::string& Delivered() const { return delivered_; }
  // What the program wrote to the port (drained at every wait).
  [[nodiscard]] const std::string& Sent() {
    Drain();
    return sent_;
  }

  int WaitReadable(int fd, std::uint32_t) override {
    if (fd != port_) return 0;  // the console keyboard: no key is ever pressed
    Drain();
    if (hung_up_) return 1;
    if (position_ < script_.size()) {
      const std::uint8_t step = script_[position_++];
      switch (step) {
        case kSilence:
          break;
        case kHangUp:
          ::close(peer_);
          peer_ = -1;
          hung_up_ = true;
          return 1;
        case kReadyButEmpty:
          return 1;
        default: {
          const std::size_t count = std::min<std::size_t>(step, script_.size() - position_);
          Deliver(script_.subspan(position_, count));
          position_ += count;
          break;
        }
      }
    }
    return Pending() ? 1 : 0;
  }

  void SleepMicroseconds(std::uint32_t) override {}
  std::chrono::nanoseconds MonotonicNow() override { return {}; }

 private:
  bool Pending() const {
    pollfd entry{port_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }

  void Deliver(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // Far below the socket's buffer for any one input; a short write would
    // be a fault of this harness, not of the program.
    const ssize_t written = ::write(peer_, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) std::abort();
    delivered_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  void Drain() {
    if (peer_ < 0) return;
    char buffer[4096];
    for (ssize_t got; (got = ::read(peer_, buffer, sizeof buffer)) > 0;) {
      sent_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  std::span<const std::uint8_t> script_;
  std::size_t position_ = 0;
  int port_ = -1;
  int peer_ = -1;
  bool hung_up_ = false;
  std::string delivered_;
  std::string sent_;
};

// A serial port on the peer's descriptor. The peer keeps the descriptor:
// the port lets go of it instead of closing it.
struct PeerPort {
  PeerPort(SystemInterface& system, int fd) : port(out, system) {
    port.Use(std::make_unique<TtyBackend>(out, system, fd, nullptr), PortOptions{});
  }
  PeerPort(const PeerPort&) = delete;
  PeerPort& operator=(const PeerPort&) = delete;

  Output out;  // the port and everything talking through it print here
  SerialPort port;
};

}  // namespace korvane::fuzz
