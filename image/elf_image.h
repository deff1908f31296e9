// 32-bit little-endian ELF executables to the binary image: the file data
// of every loadable program header (PT_LOAD with a file size) goes to its
// physical address (p_paddr, where the data lies in flash when it runs
// elsewhere), and the entry point becomes the start address. Sections are
// not looked at: the program headers say what a loader puts where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image.h"

namespace korvane {

// The file starts with the ELF magic bytes.
bool LooksLikeElf(std::span<const std::uint8_t> contents);

enum class ElfStatus {
  Ok,
  HeaderCutShort,        // the file ends inside the ELF header
  Not32Bit,              // ELFCLASS64 (or an unknown class)
  NotLittleEndian,       // ELFDATA2MSB (or an unknown data encoding)
  ProgramHeadersOutside, // the program header table reaches beyond the file
  SegmentOutside,        // a segment's file data reaches beyond the file
  SegmentBeyond4GiB,     // a segment's addresses pass 0xFFFFFFFF
  NothingLoadable,       // no PT_LOAD program header with file data
  DataBelowImage,        // a segment below the image's Offset
  DataBeyondRegion,      // a segment reaching past Offset + 4 MiB
  NoMemory,              // the image could not be enlarged
};

struct ElfResult {
  ElfStatus Status = ElfStatus::Ok;
  std::size_t Segment = 0;  // index of the offending program header
  // SegmentOutside, ProgramHeadersOutside: file offset and size of what is
  // outside; DataBelowImage, DataBeyondRegion, SegmentBeyond4GiB: the
  // segment's physical address and file size; NoMemory: the size wanted.
  std::uint64_t Address = 0;
  std::uint64_t Size = 0;
  std::uint8_t Class = 0;     // Not32Bit: e_ident[EI_CLASS]
  std::uint8_t Encoding = 0;  // NotLittleEndian: e_ident[EI_DATA]
};

// Converts the ELF file `contents` into image.Bytes under the same rules as
// Intel HEX: the region is the 4 MiB region of the lowest loadable segment
// unless data is already in the image, bytes no segment supplies hold
// kErasedByte, segment bytes are marked file bytes. An entry point other
// than 0 becomes image.StartAddress (printed at level 1). Every offset and
// size is checked against the file before it is read. Segments are traced
// at level 4; reports no failure itself.
ElfResult ConvertElf(std::span<const std::uint8_t> contents, Image& image);

}  // namespace korvane
