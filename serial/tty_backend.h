// A local serial port: a tty device (a UART, a USB-serial adapter, a
// pseudo-terminal), raw 8N1 at a fixed speed.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/debug_output.h"
#include "base/result.h"
#include "serial/port_backend.h"

namespace korvane {

class TtyBackend final : public PortBackend {
 public:
  // Opens the device `name` at the rate `baud_text`, raw 8N1 with input
  // flow control. The backend is handed out in `opened` as soon as the
  // device is this program's (locked), even when setting it up fails
  // afterwards, so that closing it puts back whatever was changed. A device
  // that cannot be opened or is in use fails with status 2; a rate outside
  // 300 to 4000000, refused settings or a rate the driver sets more than
  // 3 % off with status 3.
  static Result Open(Output& out, SystemInterface& system, const char* name, const char* baud_text,
                     std::unique_ptr<PortBackend>& opened);

  // Borrowed: `fd` is a terminal that someone else opened and closes (a
  // pseudo-terminal a test drives), never set back or closed here. Owned:
  // at the end queued output and input are discarded, the saved settings
  // written back, the driver state given back and the descriptor closed.
  enum class Ownership { Borrowed, Owned };
  TtyBackend(Output& out, SystemInterface& system, int fd, const char* name,
             Ownership ownership = Ownership::Borrowed);
  ~TtyBackend() override;

  [[nodiscard]] int Descriptor() const override { return fd_; }
  [[nodiscard]] long Baud() const override { return baud_; }

  std::optional<std::size_t> WaitAndRead(std::span<std::byte> buffer, std::uint32_t timeout_us,
                                         int& gone_error) override;
  std::size_t ReadArrived(std::span<std::byte> buffer, int& gone_error) override;
  std::size_t BytesWaiting() override;
  [[nodiscard]] bool HasHeldInput() const override { return false; }
  bool HasGone() override;

  int Write(std::span<const std::byte> bytes) override;
  [[nodiscard]] bool WriteFailureMeansGone(int error) const override;
  [[nodiscard]] const char* GoneCause() const override;

  void ClearBuffers() override;
  int ChangeModemLines(ModemLineChange change, int lines) override;
  Result SetSoftwareFlowControl(bool on) override;

 private:
  Result SetUp(const char* baud_text);
  Result SetAndCheckRate(long asked, speed_t code);

  Output& out_;
  SystemInterface& system_;
  int fd_;
  const char* name_;
  Ownership ownership_;
  termios saved_settings_{};  // as found at open; written back at close
  termios settings_{};        // as set by this program
  long baud_ = 0;             // the rate the driver runs at, as it reads back
};

}  // namespace korvane
