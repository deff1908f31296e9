/*
 * Collects one boot ROM answer. Text the port carried over from the previous call is used first,
 * then receives follow until one of these stops it: the wanted line ends, a high byte, a full
 * buffer or a spent budget. LineEndCounter marks where the wanted line ends finish. What lies
 * behind that point, then any carried text that did not fit, goes back to the port for the next
 * call.
 */
#include "nxp/isp/answer_lines.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "base/debug_output.h"
#include "nxp/isp/line_end_counter.h"
#include "serial/serial_receive.h"

namespace korvane {

void ReceiveComPort(SerialPort& port, char* answer, std::size_t max_length,
                    std::size_t& answer_length, std::size_t wanted_line_ends,
                    std::uint32_t timeout_ms) {
  Output& out = port.Out();
  std::uint32_t budget = BudgetOf(timeout_ms);
  answer_length = 0;
  if (port.TakeLineFault()) {
    // The block this answers was spoilt on a half-duplex line; carried text
    // stays for the next call.
    answer[0] = '\0';
    out.DumpWithLength(3, "Answer", answer, 0);
    return;
  }
  LineEndCounter counter(wanted_line_ends);
  std::string residual = port.TakeCarriedText();
  // Carried text beyond this call's maximum, still to come after the answer.
  std::string carried_rest;

  for (;;) {
    std::size_t chunk_size = 0;
    if (!residual.empty()) {
      chunk_size = std::min(residual.size(), max_length);
      std::memcpy(answer, residual.data(), chunk_size);
      carried_rest.assign(residual, chunk_size);
      residual.clear();
    } else {
      chunk_size = port.ReceiveOnce(
          std::as_writable_bytes(std::span(answer + answer_length, max_length - answer_length)),
          budget);
    }
    const auto* chunk = reinterpret_cast<const std::uint8_t*>(answer + answer_length);
    const LineEndCounter::ChunkResult scan =
        counter.Scan(std::span(chunk, chunk_size), answer_length);
    answer_length += chunk_size;

    if (answer_length >= max_length || scan.HighByte || counter.ReachedWanted() || budget == 0) {
      break;
    }
  }

  answer[answer_length] = '\0';
  // With two line ends wanted and "A\r\nB\r\nC" received, the LF at offset 5 completes the second
  // CR LF, so the cut is 6: the answer becomes "A\r\nB\r\n" and "C" is kept.
  if (const std::optional<std::size_t> cut = counter.CutPoint()) {
    residual.assign(answer + *cut, answer_length - *cut);
    answer[*cut] = '\0';
    answer_length = *cut;
  }
  // The cut-off tail comes before carried_rest on the wire, so it must be put back first to keep
  // the stream in order.
  residual += carried_rest;
  port.CarryText(residual);

  out.DumpWithLength(3, "Answer", answer, answer_length);
}

}  // namespace korvane
