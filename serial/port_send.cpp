#include "serial/port_send.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/debug_output.h"
#include "base/wait_units.h"
#include "os/system_interface.h"
#include "os/write_all.h"
#include "serial/half_duplex.h"
#include "serial/network_port.h"
#include "serial/port_gone.h"

namespace korvane {

namespace {

// Pause after each block with "-writedelay", for slow targets and adapters
// that lose bytes when driven back to back.
constexpr std::chrono::milliseconds kWriteDelay{100};

}  // namespace

void SendComPortBlock(SerialPort& port, const void* data, std::size_t count) {
  DumpString(4, data, count, "Sending ");
  const std::span<const std::byte> bytes(static_cast<const std::byte*>(data), count);
  // One-wire and K-Line adapters hear every byte sent: the reflection is
  // taken off the line before anyone reads an answer.
  if (PortGone(port)) {
    return;  // said once already; nothing reaches the target any more
  }
  const bool reflected = port.HalfDuplex && count > 0;
  if (reflected) {
    SetAsideWaitingInput(port);
  }
  const int error = port.Network ? port.Network->Send(bytes) : WriteAll(port.SerialFd, bytes);
  if (error != 0) {
    if (error == ETIMEDOUT) {
      DebugPrintf(1,
                  "Write to COM-Port failed: it took nothing for %d s (the target's XOFF "
                  "was never followed by XON)\n",
                  kWriteStallLimitMs / 1000);
      // No further write or wait: the limit is for the whole run.
      port.GoneError = ETIMEDOUT;
      return;
    } else {
      DebugPrintf(1, "Write to COM-Port failed: %s\n", std::strerror(error));
    }
    // A network connection that fails a send is gone, whatever the error.
    if (IsPortGoneError(error) || (port.Network && error != ETIMEDOUT)) {
      NotePortGone(port, error);
      return;
    }
  }
  if (reflected) {
    DropReflection(port, bytes);
  }
  if (port.WriteDelay) {
    System().SleepMicroseconds(WholeMicroseconds(kWriteDelay));
  }
}

void SendComPort(SerialPort& port, const char* text) {
  SendComPortBlock(port, text, std::strlen(text));
}

}  // namespace korvane
