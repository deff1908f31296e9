/*
 * Gives whole seconds of the monotonic clock, cut toward zero, so 2.9 seconds reads 2.
 */
#include "os/system_interface.h"

#include <chrono>

namespace korvane {

std::time_t SystemInterface::NowSeconds() {
  return static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(MonotonicNow()).count());
}

}  // namespace korvane
