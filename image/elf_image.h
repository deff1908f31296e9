// 32-bit little-endian ELF executables to the binary image: the file data
// of every loadable program header (PT_LOAD with a file size) goes to its
// physical address (p_paddr, where the data lies in flash when it runs
// elsewhere), and the entry point becomes the start address. Sections are
// not looked at: the program headers say what a loader puts where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/debug_output.h"
#include "image/image.h"
#include "image/image_placement.h"
#include "image/load_failure.h"

namespace korvane {

// The file starts with the ELF magic bytes.
bool LooksLikeElf(std::span<const std::uint8_t> contents);

// Converts the ELF file `contents` into image.Bytes under the same rules as
// Intel HEX: the region is the 4 MiB region of the lowest loadable segment
// unless data is already in the image, bytes no segment supplies hold
// kErasedByte, segment bytes are marked file bytes. An entry point other
// than 0 becomes image.StartAddress (StartAddressGiven set). Every offset and
// size is checked against the file before it is read. Segments are traced
// at level 4; reports no failure itself. A failure has Format Elf and the
// offending program header in Segment. Only files for ARM (e_machine 40)
// are taken. Segments in a second 4 MiB region go to the image's second
// region; `watch` (optional) notes the program header that last placed one
// address (its index is the position).
LoadFailure ConvertElf(Output& out, std::span<const std::uint8_t> contents, Image& image,
                       PlacementWatch* watch = nullptr);

}  // namespace korvane
