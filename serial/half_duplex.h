// Half-duplex lines ("-halfduplex"): on one-wire and K-Line adapters every
// byte the host sends comes back on its own receive line. The send layer
// takes each block's reflection off the line again, so that every protocol
// step sees only the target's bytes, in the order a full-duplex line would
// have delivered them.
#pragma once

#include <cstddef>
#include <deque>
#include <span>

namespace korvane {

struct SerialPort;

// What a half-duplex line holds between the send and the receive layer.
struct HalfDuplexLine {
  // Target bytes that had arrived, unread, when a block went out; on one
  // wire they came before the reflection, so the next read hands them out
  // first.
  std::deque<std::byte> SetAside;
  // A line fault spoilt the last block: the receive that asks gets nothing.
  bool Fault = false;
  // Line faults since the port was opened.
  unsigned Faults = 0;
};

// Before a block goes out on `port`: target bytes that have arrived but not
// been read yet are set aside in its line.
void SetAsideWaitingInput(SerialPort& port);

// After a block has gone out: reads back exactly the bytes of `sent` (each
// wait at most 0.5 s) and drops them. A reflection that differs or comes
// short is a line fault: it is reported at level 1, whatever else the line
// still brings for this block (the target's answer included) is discarded
// once the line falls quiet, and the next receive returns nothing, so the
// protocol step fails as it does on a wrong answer.
void DropReflection(SerialPort& port, std::span<const std::byte> sent);

// The receive layer's side.

// Moves up to `buffer.size()` set-aside bytes into `buffer`; their count.
std::size_t TakeSetAsideInput(HalfDuplexLine& line, std::span<std::byte> buffer);

// True once after each line fault.
bool TakeLineFault(HalfDuplexLine& line);

}  // namespace korvane
