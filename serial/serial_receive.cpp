// Reading what the target sends. Each wait for the port lasts at most half a
// second; the caller's time-out, in units of 100 ms, is the budget of reads
// that deliver nothing one call may make (a half second of silence spends
// it all). Nothing here reports an error: the caller judges the answer it
// gets.
#include "serial/serial_receive.h"

#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/debug_output.h"
#include "serial/half_duplex_line.h"
#include "serial/network_port.h"
#include "serial/port_input.h"
#include "serial/port_gone.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

constexpr std::uint32_t kMillisecondsPerBudgetUnit = 100;

}  // namespace

std::uint32_t BudgetOf(std::uint32_t timeout_ms) { return timeout_ms / kMillisecondsPerBudgetUnit; }

void ReceiveOnce(SerialPort& port, void* buffer, std::size_t max_length, std::size_t& read_count,
                 std::uint32_t& budget) {
  read_count = 0;
  if (TakeLineFault(port.Line)) {
    // A half-duplex line spoilt the block just sent: no answer to it counts.
    budget = 0;
  } else if (const std::size_t held = TakeSetAsideInput(
                 port.Line, std::span(static_cast<std::byte*>(buffer), max_length));
             held > 0) {
    // Target bytes that were waiting when a block went out on a half-duplex
    // line: they come first, as they did on the wire.
    read_count = held;
  } else if (PortGone(port)) {
    // Nothing can come from a port that went away: no waiting for it.
    budget = 0;
  } else {
    int error = 0;
    const std::optional<std::size_t> got = WaitAndRead(
        port, std::span(static_cast<std::byte*>(buffer), max_length), kPortWaitUs, error);
    read_count = got.value_or(0);
    if (error != 0) {
      NotePortGone(port, error);
      budget = 0;
    } else if (!got) {
      // Half a second of silence: the target has said all it will say.
      budget = 0;
    }
  }
  DumpWithLength(5, "Read", buffer, read_count);
  if (read_count == 0 && budget > 0) {
    --budget;
  }
}

void ReceiveComPortBlock(SerialPort& port, void* buffer, std::size_t max_length,
                         std::size_t& read_count) {
  std::uint32_t budget = 0;
  ReceiveOnce(port, buffer, max_length, read_count, budget);
}

std::string TakeCarriedText(SerialPort& port) { return std::exchange(port.ResidualAnswer, {}); }

bool ReceiveComPortBlockComplete(SerialPort& port, void* block, std::size_t size,
                                 std::uint32_t timeout_ms) {
  std::uint32_t budget = BudgetOf(timeout_ms);
  auto* bytes = static_cast<std::uint8_t*>(block);
  std::size_t total = 0;
  do {
    std::size_t count = 0;
    ReceiveOnce(port, bytes + total, size - total, count, budget);
    total += count;
  } while (total < size && budget != 0);

  DumpWithLength(3, "Answer", block, total);
  return total == size;
}

void ClearSerialPortBuffers(SerialPort& port) {
  // TCSAFLUSH waits until queued output has gone out and discards input
  // received but not read; the settings themselves stay as they are.
  port.Line.SetAside.clear();
  if (port.Network) {
    // Nothing waits to go out at korvane's end of a connection; what has
    // arrived is discarded.
    port.Network->DiscardInput();
    return;
  }
  SystemInterface& system = System();
  termios settings{};
  system.GetTerminalSettings(port.SerialFd, settings);
  system.SetTerminalSettings(port.SerialFd, TCSAFLUSH, settings);
  system.SetTerminalSettings(port.SerialFd, TCSADRAIN, settings);
}

}  // namespace korvane
