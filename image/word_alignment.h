// The boot loaders move whole 32-bit words.
#pragma once

#include <cstdint>

#include "base/debug_output.h"
#include "image/image.h"

namespace korvane {

// Pads `length` bytes from the image start with erased bytes to the next
// word (a level-2 warning says so), and makes the buffer hold Length bytes.
void AlignImage(Output& out, Image& image, std::uint64_t length);

}  // namespace korvane
