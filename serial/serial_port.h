// The port the target is reached through: opened on a local tty or a
// network server (picked from the name), it sends blocks, takes a
// half-duplex line's reflection off again, reads what the target says and
// keeps what a line reader took but did not hand out.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/run_options.h"
#include "os/system_interface.h"
#include "serial/half_duplex.h"
#include "serial/port_backend.h"

namespace korvane {

// Closed (settings and driver state put back) when it goes out of scope, if
// nobody closed it before.
class SerialPort {
 public:
  // Everything the port prints (traces, why it failed) goes to `out`; it
  // reaches the device, and lends everything that talks through it the
  // clock and the files, through `system`.
  SerialPort(Output& out, SystemInterface& system);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `options.SerialPortName` at `options.BaudRateText` on the backend
  // its name asks for (serial/tty_backend.h, serial/network/network_backend.h),
  // which says why when it fails. The port is closed again by Close or its
  // end, also after a failed open.
  Result Open(const PortOptions& options);
  // Lets the backend go (a tty discards queued output and input, gets its
  // saved settings and driver state back and is closed) and forgets
  // everything kept about the line. Does nothing on a closed port.
  void Close();
  // Uses `backend` as the open port (a descriptor someone else opened,
  // see TtyBackend's Borrowed), after closing what was open.
  void Use(std::unique_ptr<PortBackend> backend, const PortOptions& options);

  // The name the port was opened by; nullptr before.
  [[nodiscard]] const char* Name() const { return name_; }
  // Where the port and everything that talks through it print.
  [[nodiscard]] Output& Out() const { return out_; }
  // The operating system the port and everything that talks through it
  // use.
  [[nodiscard]] SystemInterface& System() const { return system_; }
  // The rate the line runs at, as the driver (or server) reads it back; 0
  // while closed.
  [[nodiscard]] long Baud() const { return backend_->Baud(); }
  // The line echoes every sent byte ("-halfduplex").
  [[nodiscard]] bool HalfDuplex() const { return half_duplex_; }
  // The descriptor to wait on together with others; -1 while closed.
  [[nodiscard]] int Descriptor() const { return backend_->Descriptor(); }
  [[nodiscard]] bool IsOpen() const { return Descriptor() >= 0; }

  // Sends every byte of `bytes`, the reflection of a half-duplex line taken
  // off again, then pauses 100 ms with "-writedelay". Nothing is sent on a
  // port gone or stalled.
  void Send(std::span<const std::byte> bytes);

  // One wait (at most half a second) and one read into `buffer`, charged
  // to `budget` (see serial/serial_receive.h): bytes a half-duplex line set
  // aside come first; a spoilt line, a port gone or silence spend the
  // budget. The count read.
  std::size_t ReceiveOnce(std::span<std::byte> buffer, std::uint32_t& budget);
  // One read of what has arrived, for a caller whose wait on Descriptor()
  // said the port is readable: the count read (0 for nothing);
  // `gone_error` is set when the read shows the port went away.
  std::size_t ReadArrived(std::span<std::byte> buffer, int& gone_error);
  // True when bytes are held that no wait on Descriptor() would announce.
  [[nodiscard]] bool HasHeldInput() const { return backend_->HasHeldInput(); }
  // Waits for queued output to go out and discards unread input, set-aside
  // bytes of a half-duplex line included.
  void ClearBuffers();

  // Text a line reader took from the port behind the answer it wanted:
  // handed out first by the next read, so that all line reads share one
  // stream. Held with its length: NUL bytes from the line survive.
  std::string TakeCarriedText();
  // Puts `text` in front of what is carried.
  void CarryText(std::string_view text);
  // Carried text or set-aside bytes are waiting to be handed out.
  [[nodiscard]] bool HasCarriedInput() const;

  // A half-duplex line fault spoilt the last block sent: asked once per
  // fault (the answer to it does not count), or only looked at.
  bool TakeLineFault() { return line_.TakeFault(); }
  [[nodiscard]] bool LineFaultPending() const { return line_.FaultPending(); }
  // Line faults since the port was opened.
  [[nodiscard]] unsigned LineFaults() const { return line_.Faults(); }

  // The port went away during the run (see port_gone.h), or a write took
  // nothing for the whole stall limit (a target that holds XOFF): nothing
  // more reaches the target, so the run ends as for a port gone.
  [[nodiscard]] bool Gone() const { return gone_error_ != 0; }
  // A write took nothing for the whole stall limit: said once, and nothing
  // is sent or awaited any more.
  [[nodiscard]] bool Stalled() const { return gone_error_ == ETIMEDOUT; }
  // True when the port reports it went away (a hang-up or an error, a
  // closed connection), without waiting; always on a closed port.
  bool HasHungUp();
  // Records that the port went away with `error` and says so at level 1,
  // once per run; later calls change nothing.
  void NoteGone(int error);
  // Records a hang-up the caller reports itself.
  void RecordHangUp(int error) { gone_error_ = error; }

  // Sets or clears the modem-control bits `lines` (TIOCM_DTR, TIOCM_RTS):
  // 0, or the error number of a port without them.
  int ChangeModemLines(ModemLineChange change, int lines);
  // True: XON and XOFF from the target pause and resume what is sent, and
  // writes wait at most the write stall limit for room; false: off again.
  // Refused settings fail with status 3.
  Result SetSoftwareFlowControl(bool on);

 private:
  // The name, -writedelay and -halfduplex of the port to come.
  void TakeOptions(const PortOptions& options);

  Output& out_;
  SystemInterface& system_;
  // Never empty: a closed port keeps a tty backend without a descriptor,
  // whose calls fail as calls on no descriptor do.
  std::unique_ptr<PortBackend> backend_;
  const char* name_ = nullptr;
  bool write_delay_ = false;  // pause after every block sent
  bool half_duplex_ = false;
  HalfDuplexFilter line_;
  std::string carried_;
  // The error that took the port away during the run; 0 while it is there.
  int gone_error_ = 0;
};

}  // namespace korvane
