/*
 * Free-function forms of the half-duplex set-aside queue and fault flag, working directly on a
 * HalfDuplexLine's SetAside and Fault fields.
 */
#include "serial/half_duplex_line.h"

#include <algorithm>
#include <utility>

namespace korvane {

std::size_t TakeSetAsideInput(HalfDuplexLine& line, std::span<std::byte> buffer) {
  std::deque<std::byte>& set_aside = line.SetAside;
  const std::size_t count = std::min(buffer.size(), set_aside.size());
  std::copy_n(set_aside.begin(), count, buffer.begin());
  set_aside.erase(set_aside.begin(), set_aside.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

// Clears the flag as it returns it, so each fault is taken once.
bool TakeLineFault(HalfDuplexLine& line) { return std::exchange(line.Fault, false); }

}  // namespace korvane
