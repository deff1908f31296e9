// Opening, configuring, sending on and closing the serial port.
#pragma once

#include <cerrno>

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/run_options.h"
#include "base/result.h"
#include "os/system_interface.h"
#include "serial/half_duplex_line.h"

namespace korvane {

class NetworkPort;

// The open port and everything the serial layer keeps about it between
// calls. Closed (settings and driver state put back) when it goes out of
// scope, if nobody closed it before.
struct SerialPort {
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  const char* SerialPortName = nullptr;
  int SerialFd = -1;
  termios SavedPortSettings{};  // as found at open; written back at close
  termios PortSettings{};       // as set by this program
  bool WriteDelay = false;      // pause after every block sent
  bool HalfDuplex = false;      // the line echoes every sent byte
  long Baud = 0;                // the rate the driver runs at, as it reads back
  // The far end was told to stop echoing what it receives (an NXP boot ROM
  // after "A 0"): its answers come without a copy of the line they answer.
  bool EchoOff = false;
  HalfDuplexLine Line;          // what a half-duplex line set aside
  // Text that arrived behind the last wanted line end of a ReceiveComPort
  // call; handed out first by the next one, so all line reads share one
  // stream. Held with its length: NUL bytes from the line survive.
  std::string ResidualAnswer;
  // The error that took the port away during the run (see port_gone.h); 0
  // while the port is there. ETIMEDOUT when a write took nothing for the
  // whole stall limit (a target that holds XOFF): the port is there, but
  // nothing more reaches the target, so the run ends as for a port gone,
  // with the status of the step that failed (see PortStalled).
  int GoneError = 0;
  // A port reached over the network ("rfc2217://", "tcp://"): every call
  // of the serial layer goes to it instead of the tty. SerialFd is then its
  // socket, for waits together with other descriptors only.
  std::unique_ptr<NetworkPort> Network;
};

// Checks the port name before anything is opened: a network address must
// be well formed, and a raw TCP port has no modem lines for "-control"
// (`modem_lines`). Says what is wrong and returns false.
[[nodiscard]] bool CheckPortName(const char* name, bool modem_lines);

// Opens `options.SerialPortName` at `options.BaudRateText`, raw 8N1 with
// input flow control; a network address is connected to instead (see
// serial/network_port.h), a server that cannot be reached failing as a
// port that cannot be opened. A port that cannot be opened or is in use fails with
// status 2; a rate outside 300 to 4000000, refused settings or a rate the
// driver sets more than 3 % off with status 3.
Result OpenSerialPort(SerialPort& port, const PortOptions& options);

// Discards queued output and input, writes the saved settings back, gives
// the driver state back, closes. Does nothing on a closed port.
void CloseSerialPort(SerialPort& port);

// Records that the port went away with `error` (see port_gone.h) and says
// so at level 1, once per run; later calls change nothing.
void NotePortGone(SerialPort& port, int error);

inline bool PortGone(const SerialPort& port) { return port.GoneError != 0; }

// Sets or clears the modem-control bits `lines` (TIOCM_DTR, TIOCM_RTS) of
// the port: 0, or the error number of a port without them.
int ChangePortModemLines(SerialPort& port, ModemLineChange change, int lines);

// A write took nothing for the whole stall limit: said once, and nothing is
// sent or awaited any more.
inline bool PortStalled(const SerialPort& port) { return port.GoneError == ETIMEDOUT; }

// True: IXON and IXOFF on, and writes that wait at most the write stall
// limit for room; false: both off, blocking writes. Refused settings fail
// with status 3.
Result ControlXonXoffSerialPort(SerialPort& port, bool on);

}  // namespace korvane
