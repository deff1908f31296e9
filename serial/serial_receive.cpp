// Reading what the target sends. Each wait for the port lasts at most half a
// second; the caller's time-out, in units of 100 ms, bounds how many reads
// that deliver nothing one call may make. Nothing here reports an error: the
// caller judges the answer it gets.
#include "serial/serial_receive.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "front/debug_output.h"
#include "serial/half_duplex.h"
#include "serial/line_end_counter.h"
#include "serial/system_interface.h"

namespace korvane {

namespace {

constexpr std::uint32_t kMillisecondsPerBudgetUnit = 100;

// With this system's callers (answers of at most 127 bytes) the carried text
// never exceeds 126 bytes; it is held with its length, so NUL bytes from the
// line survive, and it grows rather than overruns should a caller ever ask
// for more.
constexpr std::size_t kResidualAnswerCapacity = 128;

// Text that arrived behind the last wanted line end of a ReceiveComPort
// call; handed out first by the next one, so all line reads share one stream.
std::string& ResidualAnswer() {
  static std::string residual = [] {
    std::string text;
    text.reserve(kResidualAnswerCapacity);
    return text;
  }();
  return residual;
}

std::uint32_t BudgetOf(std::uint32_t timeout_ms) { return timeout_ms / kMillisecondsPerBudgetUnit; }

}  // namespace

void ReceiveComPortBlock(IspContext& context, void* buffer, std::size_t max_length,
                         std::size_t& read_count) {
  read_count = 0;
  if (TakeLineFault()) {
    // A half-duplex line spoilt the block just sent: no answer to it counts.
    context.SerialTimeout = 0;
  } else if (const std::size_t held = TakeSetAsideInput(
                 std::span(static_cast<std::byte*>(buffer), max_length));
             held > 0) {
    // Target bytes that were waiting when a block went out on a half-duplex
    // line: they come first, as they did on the wire.
    read_count = held;
  } else if (System().WaitReadable(context.SerialFd, kPortWaitUs) == 1) {
    // A read that fails although the port was reported readable (a hang-up,
    // a signal) delivers nothing; it never becomes a negative length.
    const ssize_t got = ::read(context.SerialFd, buffer, max_length);
    read_count = got > 0 ? static_cast<std::size_t>(got) : 0;
  } else {
    // Half a second of silence: the target has said all it will say.
    context.SerialTimeout = 0;
  }
  DumpWithLength(5, "Read", buffer, read_count);
  if (read_count == 0 && context.SerialTimeout > 0) {
    --context.SerialTimeout;
  }
}

void ReceiveComPort(IspContext& context, char* answer, std::size_t max_length,
                    std::size_t& answer_length, std::size_t wanted_line_ends,
                    std::uint32_t timeout_ms) {
  context.SerialTimeout = BudgetOf(timeout_ms);
  answer_length = 0;
  if (TakeLineFault()) {
    // The block this answers was spoilt on a half-duplex line; carried text
    // stays for the next call.
    context.SerialTimeout = 0;
    answer[0] = '\0';
    DumpWithLength(3, "Answer", answer, 0);
    return;
  }
  LineEndCounter counter(wanted_line_ends);
  std::string& residual = ResidualAnswer();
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
      ReceiveComPortBlock(context, answer + answer_length, max_length - answer_length, chunk_size);
    }
    const auto* chunk = reinterpret_cast<const std::uint8_t*>(answer + answer_length);
    const LineEndCounter::ChunkResult scan =
        counter.Scan(std::span(chunk, chunk_size), answer_length);
    answer_length += chunk_size;

    if (answer_length >= max_length || scan.HighByte || counter.ReachedWanted() ||
        context.SerialTimeout == 0) {
      break;
    }
  }

  answer[answer_length] = '\0';
  if (const std::optional<std::size_t> cut = counter.CutPoint()) {
    residual.assign(answer + *cut, answer_length - *cut);
    answer[*cut] = '\0';
    answer_length = *cut;
  }
  residual += carried_rest;

  DumpWithLength(3, "Answer", answer, answer_length);
}

int ReceiveComPortBlockComplete(IspContext& context, void* block, std::size_t size,
                                std::uint32_t timeout_ms) {
  context.SerialTimeout = BudgetOf(timeout_ms);
  auto* bytes = static_cast<std::uint8_t*>(block);
  std::size_t total = 0;
  do {
    std::size_t count = 0;
    ReceiveComPortBlock(context, bytes + total, size - total, count);
    total += count;
  } while (total < size && context.SerialTimeout != 0);

  DumpWithLength(3, "Answer", block, total);
  return total == size ? 0 : 1;
}

void ClearSerialPortBuffers(IspContext& context) {
  // TCSAFLUSH waits until queued output has gone out and discards input
  // received but not read; the settings themselves stay as they are.
  DiscardSetAsideInput();
  termios settings{};
  ::tcgetattr(context.SerialFd, &settings);
  ::tcsetattr(context.SerialFd, TCSAFLUSH, &settings);
  ::tcsetattr(context.SerialFd, TCSADRAIN, &settings);
}

void ResetReceiveStateForTesting() {
  ResidualAnswer().clear();
  ResetHalfDuplexStateForTesting();
}

}  // namespace korvane
