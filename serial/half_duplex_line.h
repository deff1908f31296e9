// The state of a half-duplex line ("-halfduplex") that the port keeps
// between the send layer, which takes each block's reflection off the line
// (serial/half_duplex.h), and the receive layer, which hands out first what
// the target said before the reflection.
#pragma once

#include <cstddef>
#include <deque>
#include <span>

namespace korvane {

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

// The receive layer's side.

// Moves up to `buffer.size()` set-aside bytes into `buffer`; their count.
std::size_t TakeSetAsideInput(HalfDuplexLine& line, std::span<std::byte> buffer);

// True once after each line fault.
bool TakeLineFault(HalfDuplexLine& line);

}  // namespace korvane
