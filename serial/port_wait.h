// How long the program waits for the port at a time.
#pragma once

#include <cstdint>

namespace korvane {

// The longest single wait for the port: half a second of silence means
// nothing more is coming for now.
inline constexpr std::uint32_t kPortWaitUs = 500000;

}  // namespace korvane
