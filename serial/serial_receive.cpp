// Each wait for the port lasts at most half a second; the caller's time-out,
// in units of 100 ms, is the budget of reads that deliver nothing one call
// may make (a half second of silence spends it all). Nothing here reports an
// error: the caller judges the answer it gets.
#include "serial/serial_receive.h"

#include <span>

#include "base/debug_output.h"

namespace korvane {

namespace {

constexpr std::uint32_t kMillisecondsPerBudgetUnit = 100;

}  // namespace

std::uint32_t BudgetOf(std::uint32_t timeout_ms) { return timeout_ms / kMillisecondsPerBudgetUnit; }

void ReceiveComPortBlock(SerialPort& port, void* buffer, std::size_t max_length,
                         std::size_t& read_count) {
  std::uint32_t budget = 0;
  read_count = port.ReceiveOnce(std::span(static_cast<std::byte*>(buffer), max_length), budget);
}

bool ReceiveComPortBlockComplete(Output& out, SerialPort& port, void* block, std::size_t size,
                                 std::uint32_t timeout_ms) {
  std::uint32_t budget = BudgetOf(timeout_ms);
  auto* bytes = static_cast<std::byte*>(block);
  std::size_t total = 0;
  do {
    total += port.ReceiveOnce(std::span(bytes + total, size - total), budget);
  } while (total < size && budget != 0);

  out.DumpWithLength(3, "Answer", block, total);
  return total == size;
}

}  // namespace korvane
