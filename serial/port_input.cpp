/*
 * Each helper splits on whether the port has a network connection: a network port waits and takes
 * bytes through that object, and a tty port waits on its descriptor and reads through the system
 * interface. On the tty path, WaitAndRead ends in ReadArrived, while ReadArrived's network path
 * calls WaitAndRead back with no wait.
 */
#include "serial/port_input.h"

#include <cerrno>

#include "os/system_interface.h"
#include "serial/network_port.h"
#include "serial/port_gone.h"

namespace korvane {

std::optional<std::size_t> WaitAndRead(SerialPort& port, std::span<std::byte> buffer,
                                       std::uint32_t timeout_us, int& gone_error) {
  if (port.Network) {
    const int ready = port.Network->WaitData(timeout_us);
    // A negative wait means the connection closed: its error is noted and the read reports 0 bytes
    // rather than silence, so the caller sees the port gone.
    if (ready < 0) {
      gone_error = port.Network->ClosedError();
      return 0;
    }
    if (ready == 0) {
      return std::nullopt;
    }
    return port.Network->Take(buffer);
  }
  // Anything but exactly 1, a timeout or a failed wait, counts as silence.
  if (System().WaitReadable(port.SerialFd, timeout_us) != 1) {
    return std::nullopt;
  }
  return ReadArrived(port, buffer, gone_error);
}

std::size_t ReadArrived(SerialPort& port, std::span<std::byte> buffer, int& gone_error) {
  if (port.Network) {
    // A zero wait only takes what is ready; silence there becomes a count of 0.
    return WaitAndRead(port, buffer, 0, gone_error).value_or(0);
  }
  // A read that fails although the port was reported readable (a hang-up,
  // a signal) delivers nothing; it never becomes a negative length.
  const ssize_t got = System().Read(port.SerialFd, buffer.data(), buffer.size());
  if (int error = 0; ReadShowsHangUp(port.SerialFd, got, got < 0 ? errno : 0, error)) {
    gone_error = error;
  }
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t BytesWaiting(SerialPort& port) {
  if (port.Network) {
    return port.Network->Waiting();
  }
  int waiting = 0;
  // A failed query and a count of zero or below both report nothing waiting.
  if (System().BytesWaiting(port.SerialFd, waiting) != 0 || waiting <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(waiting);
}

bool HasHeldInput(const SerialPort& port) { return port.Network && port.Network->HasBuffered(); }

bool PortHasGone(SerialPort& port) {
  if (port.Network) {
    return port.Network->Closed();
  }
  return PortHasGone(port.SerialFd);
}

}  // namespace korvane
