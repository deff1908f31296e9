// Named waits (std::chrono durations) in the whole units the port, sleep
// and poll calls count in.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvane {

constexpr std::uint32_t WholeMilliseconds(std::chrono::milliseconds wait) {
  return static_cast<std::uint32_t>(wait.count());
}

constexpr std::uint32_t WholeMicroseconds(std::chrono::microseconds wait) {
  return static_cast<std::uint32_t>(wait.count());
}

}  // namespace korvane
