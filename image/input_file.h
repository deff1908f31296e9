// Reading one input file whole.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// Reads the file `name` to its end into `contents` (sized exactly to what
// was read): regular files, pipes, FIFOs and process substitutions alike.
// Opening never blocks. Returns 0, or reports at level 1 and returns
// kLoadCannotOpen, kLoadNoMemory, kLoadReadError or kLoadNotAFile (a
// device, or more input than any image).
int ReadInputFile(const char* name, std::vector<std::uint8_t>& contents);

}  // namespace korvane
