// Reading one input file whole.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// Reads the file `name` whole into `contents` (sized exactly to the file).
// Returns 0, or reports at level 1 and returns kLoadCannotOpen,
// kLoadNoLength, kLoadNoMemory or kLoadReadError.
int ReadInputFile(const char* name, std::vector<std::uint8_t>& contents);

}  // namespace korvane
