// Reading one input file whole.
#pragma once

#include <cstdint>
#include <vector>

#include "base/debug_output.h"
#include "image/load_failure.h"

namespace korvane {

class SystemInterface;

// Reads the file `name` to its end into `contents` (sized exactly to what
// was read): regular files, pipes, FIFOs and process substitutions alike.
// Opening never blocks. Returns None, or reports at level 1 and returns
// CannotOpen, NoMemory, ReadError or NotAFile (a device, or more input than
// any image).
[[nodiscard]] LoadProblem ReadInputFile(Output& out, SystemInterface& system, const char* name,
                                        std::vector<std::uint8_t>& contents);

}  // namespace korvane
