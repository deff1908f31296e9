// What carries the port's bytes: a local tty (serial/tty_backend.h) or a
// connection to a serial port server (serial/network/network_backend.h). SerialPort
// keeps one and speaks to the target only through it; everything that
// differs between the two transports is behind these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "os/system_interface.h"

namespace korvane {

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  PortBackend() = default;
  PortBackend(const PortBackend&) = delete;
  PortBackend& operator=(const PortBackend&) = delete;

  // The descriptor to wait on together with others (the terminal's
  // keyboard); a network port's socket.
  [[nodiscard]] virtual int Descriptor() const = 0;
  // The rate the line runs at, as the driver or the server reports it.
  [[nodiscard]] virtual long Baud() const = 0;

  // Waits at most `timeout_us` for the port, then reads once, up to
  // `buffer.size()` bytes: their count (0 for a read that brought nothing),
  // or nothing after that much silence. When the read shows the port went
  // away, `gone_error` is set to the error to note.
  virtual std::optional<std::size_t> WaitAndRead(std::span<std::byte> buffer,
                                                 std::uint32_t timeout_us, int& gone_error) = 0;
  // One read of what has arrived, for a caller whose wait said the port is
  // readable: the count read (0 for nothing), `gone_error` as WaitAndRead.
  virtual std::size_t ReadArrived(std::span<std::byte> buffer, int& gone_error) = 0;
  // The count of bytes received and not read yet.
  virtual std::size_t BytesWaiting() = 0;
  // True when bytes are held that no wait on Descriptor() would announce.
  [[nodiscard]] virtual bool HasHeldInput() const = 0;
  // True when the port reports it went away, without waiting.
  virtual bool HasGone() = 0;

  // Sends every byte of `bytes`, waiting for room at most the write stall
  // limit: 0, or the error number that stopped it (ETIMEDOUT: the stall).
  virtual int Write(std::span<const std::byte> bytes) = 0;
  // True when a write that failed with `error` (not the stall) shows the
  // port is gone for good.
  [[nodiscard]] virtual bool WriteFailureMeansGone(int error) const = 0;
  // What the user reads when the port went away: the likely cause.
  [[nodiscard]] virtual const char* GoneCause() const = 0;

  // Waits for queued output to go out and discards unread input.
  virtual void ClearBuffers() = 0;
  // Sets or clears the modem-control bits `lines` (TIOCM_DTR, TIOCM_RTS):
  // 0, or the error number of a port without them.
  virtual int ChangeModemLines(ModemLineChange change, int lines) = 0;
  // Software flow control (XON/XOFF) on or off; refused settings fail with
  // status 3.
  virtual Result SetSoftwareFlowControl(bool on) = 0;
};

}  // namespace korvane
