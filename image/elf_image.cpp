/*
 * Reads a 32-bit little-endian ARM ELF file from memory and places the file data of its loadable
 * program headers into an Image. ConvertElf checks the identification bytes, the header and the
 * program header table against the file's length, and collects each PT_LOAD header with a nonzero
 * file size as a Segment. It then hands the segments to one ImagePlacement, whose region is fixed
 * by the lowest segment address before any is placed. Word and HalfWord read fields little-endian
 * at offsets the caller has already bounded, and Failure stamps the ELF format on every refusal.
 */
#include "image/elf_image.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/debug_output.h"
#include "image/image_placement.h"

namespace korvane {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {0x7F, 'E', 'L', 'F'};

// e_ident fields and their values for a 32-bit little-endian file.
constexpr std::size_t kClassIndex = 4;
constexpr std::size_t kDataIndex = 5;
constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kLittleEndian = 1;

// Elf32_Ehdr: offsets of the fields read, and its size.
constexpr std::size_t kMachineOffset = 0x12;
constexpr std::uint16_t kMachineArm = 40;  // EM_ARM
constexpr std::size_t kEntryOffset = 0x18;
constexpr std::size_t kPhoffOffset = 0x1C;
constexpr std::size_t kPhentsizeOffset = 0x2A;
constexpr std::size_t kPhnumOffset = 0x2C;
constexpr std::size_t kHeaderSize = 0x34;
// Checking the file against kHeaderSize therefore also covers the e_phnum read.
static_assert(kPhnumOffset + 2 <= kHeaderSize);

// Elf32_Phdr: offsets of the fields read, and its size.
constexpr std::size_t kPtypeOffset = 0x00;
constexpr std::size_t kPoffsetOffset = 0x04;
constexpr std::size_t kPpaddrOffset = 0x0C;
constexpr std::size_t kPfileszOffset = 0x10;
constexpr std::size_t kProgramHeaderSize = 0x20;
constexpr std::uint32_t kPtLoad = 1;
static_assert(kPfileszOffset + 4 <= kProgramHeaderSize);

// A segment may end exactly at 2^32: address 0xFFFFFF00 with 0x100 bytes passes, and with 0x101
// bytes it is refused.
constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

// Callers have checked that the bytes lie in the file.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Assembles four bytes lowest first, so bytes 0x78 0x56 0x34 0x12 give 0x12345678.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t HalfWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// One loadable program header: its index in the table (reported on failure and given to the
// watch), where its file data starts, its physical address and its file size, all checked against
// the file before it is kept.
struct Segment {
  std::size_t Index = 0;
  std::uint64_t FileOffset = 0;
  std::uint64_t Address = 0;
  std::uint64_t Size = 0;
};

LoadFailure Failure(LoadProblem problem, std::size_t segment = 0, std::uint64_t address = 0,
                    std::uint64_t size = 0) {
  LoadFailure failure;
  failure.Problem = problem;
  failure.Format = InputFormat::Elf;
  failure.Segment = segment;
  failure.Address = address;
  failure.Size = size;
  return failure;
}

}  // namespace

bool LooksLikeElf(std::span<const std::uint8_t> contents) {
  return contents.size() >= kMagic.size() &&
         std::equal(kMagic.begin(), kMagic.end(), contents.begin());
}

// The magic bytes are not checked here; only the class, byte order and machine fields are.
LoadFailure ConvertElf(Output& out, std::span<const std::uint8_t> contents, Image& image,
                       PlacementWatch* watch) {
  // Class and byte order first: a 64-bit or big-endian file is refused for
  // what it is, even when its header is longer than a 32-bit one.
  if (contents.size() <= kDataIndex) return Failure(LoadProblem::ElfHeaderCutShort);
  if (contents[kClassIndex] != kClass32) {
    LoadFailure failure = Failure(LoadProblem::ElfNot32Bit);
    failure.Byte = contents[kClassIndex];
    return failure;
  }
  if (contents[kDataIndex] != kLittleEndian) {
    LoadFailure failure = Failure(LoadProblem::ElfNotLittleEndian);
    failure.Byte = contents[kDataIndex];
    return failure;
  }
  // The full header is needed only now, so a short file with the right class and byte order fails
  // here as cut short.
  if (contents.size() < kHeaderSize) return Failure(LoadProblem::ElfHeaderCutShort);
  if (const std::uint16_t machine = HalfWord(contents, kMachineOffset); machine != kMachineArm) {
    return Failure(LoadProblem::ElfNotArm, 0, machine);
  }

  const std::uint64_t table = Word(contents, kPhoffOffset);
  const std::uint64_t entry_size = HalfWord(contents, kPhentsizeOffset);
  const std::uint64_t entries = HalfWord(contents, kPhnumOffset);
  if (entries == 0) return Failure(LoadProblem::ElfNothingLoadable);
  // Each entry must hold the fields read; the whole table must lie in the file.
  const std::uint64_t table_size = entries * entry_size;
  // table is below 2^32 and table_size at most 65535 * 65535, so nothing overflows in 64 bits, and
  // testing table first keeps contents.size() - table from wrapping. Example: 3 entries of 0x20
  // bytes at 0x34 need a file of at least 0x94 bytes.
  if (entry_size < kProgramHeaderSize || table > contents.size() ||
      table_size > contents.size() - table) {
    return Failure(LoadProblem::ElfProgramHeadersOutside, 0, table, table_size);
  }

  std::vector<Segment> segments;
  for (std::size_t index = 0; index < entries; ++index) {
    // Only the first kProgramHeaderSize bytes of each entry are read; a larger e_phentsize only
    // spaces entries further apart, and the table check keeps every slice inside the file.
    const auto header = contents.subspan(static_cast<std::size_t>(table + index * entry_size),
                                         kProgramHeaderSize);
    const std::uint64_t file_size = Word(header, kPfileszOffset);
    // Other types, and loadable headers with no file data, put nothing in the image and are
    // skipped before their offset is checked.
    if (Word(header, kPtypeOffset) != kPtLoad || file_size == 0) continue;
    const Segment segment{index, Word(header, kPoffsetOffset), Word(header, kPpaddrOffset),
                          file_size};
    // The offset is tested first, then the size against what remains, so no sum can wrap.
    if (segment.FileOffset > contents.size() ||
        segment.Size > contents.size() - segment.FileOffset) {
      return Failure(LoadProblem::ElfSegmentOutside, index, segment.FileOffset, segment.Size);
    }
    if (segment.Address + segment.Size > kAddressSpace) {
      return Failure(LoadProblem::ElfSegmentBeyond4GiB, index, segment.Address, segment.Size);
    }
    out.Printf(4, "Segment %zu: %lu bytes from file offset 0x%lX at 0x%08lX\n", index,
                static_cast<unsigned long>(segment.Size),
                static_cast<unsigned long>(segment.FileOffset),
                static_cast<unsigned long>(segment.Address));
    segments.push_back(segment);
  }
  // A table whose headers are all skipped is refused like an empty one.
  if (segments.empty()) return Failure(LoadProblem::ElfNothingLoadable);

  // The lowest segment names the region, whatever order the headers list.
  ImagePlacement placement(image, ImagePlacement::RegionChoice::FirstData, watch);
  // SetRegionFrom acts only while the image is empty. Example: segments listed at 0x1B000000 then
  // 0x1A000000 name the region of 0x1A000000, and the other segment goes to the second region.
  placement.SetRegionFrom(
      std::min_element(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
        return a.Address < b.Address;
      })->Address);
  for (const Segment& segment : segments) {
    const auto data = contents.subspan(static_cast<std::size_t>(segment.FileOffset),
                                       static_cast<std::size_t>(segment.Size));
    // Segments are placed in table order with the header index as the watch position; the first
    // refusal stops the loop and leaves segments already placed in the image.
    if (LoadFailure placed = placement.Place(segment.Address, data, segment.Index);
        placed.Failed()) {
      placed.Format = InputFormat::Elf;
      placed.Segment = segment.Index;
      // A NoMemory refusal carries the wanted size in Address and keeps its own Size; every other
      // refusal is given the segment's size.
      if (placed.Problem != LoadProblem::NoMemory) placed.Size = segment.Size;
      return placed;
    }
  }
  // An entry of 0 counts as no start address, matching Image's meaning of 0.
  if (const std::uint32_t entry = Word(contents, kEntryOffset); entry != 0) {
    image.StartAddress = entry;
    image.StartAddressGiven = true;
  }
  return {};
}

}  // namespace korvane
