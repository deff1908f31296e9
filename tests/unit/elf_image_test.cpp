/*
 * Tests the conversion of 32-bit little-endian ARM ELF files into an Image. ElfFile builds each
 * file in memory from TestSegment rows, and the fixture's Convert runs ConvertElf into image_
 * while capturing whatever it prints. Report renders a LoadFailure through ReportLoadFailure so
 * that every refusal is checked by its exact message. The cases cover where segment data lands,
 * how malformed or unsupported headers are refused, a second flash bank held as a second region,
 * and data already in the image fixing where the image starts. Convert writes into the same image_
 * every time, so a case that converts more than once clears it first.
 */
#include "image/elf_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "image/file_bytes.h"
#include "image/load_failure_report.h"

namespace korvane {
namespace {

// One program header and its file data. The field order lets the tests write rows as {type, paddr,
// data, vaddr, memsz_extra}. A vaddr of 0 makes ElfFile write paddr as the virtual address.
struct TestSegment {
  std::uint32_t type = 1;  // PT_LOAD
  std::uint32_t paddr = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t vaddr = 0;
  // ElfFile writes memsz as data.size() plus this, so a segment with no data and a nonzero value
  // is .bss only.
  std::uint32_t memsz_extra = 0;  // .bss behind the file data
};

// Writes little-endian without bounds checks, so bytes must already hold at + 4 bytes; 0x1A000001
// becomes 01 00 00 1A.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 16-bit form of PutWord, with the same precondition that at + 2 lies inside bytes.
void PutHalf(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A 32-bit little-endian ARM executable: header, program headers, then the
// segments' data in order.
std::vector<std::uint8_t> ElfFile(const std::vector<TestSegment>& segments,
                                  std::uint32_t entry = 0) {
  // The sizes of an ELF32 file header and of one ELF32 program header entry.
  constexpr std::size_t kHeader = 52;
  constexpr std::size_t kProgramHeader = 32;
  // The header and the table start zero-filled, and segment data is appended after them, so each
  // segment's file offset is the vector's size at the moment its header is written.
  std::vector<std::uint8_t> bytes(kHeader + kProgramHeader * segments.size(), 0);
  // The magic, then class 1 (32-bit), data 1 (little-endian) and version 1; the rest of e_ident
  // stays zero.
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(std::begin(ident), std::end(ident), bytes.begin());
  PutHalf(bytes, 0x10, 2);   // ET_EXEC
  PutHalf(bytes, 0x12, 40);  // EM_ARM
  PutWord(bytes, 0x14, 1);
  PutWord(bytes, 0x18, entry);
  // The program header table starts right after the file header, at offset 52 (0x34).
  PutWord(bytes, 0x1C, kHeader);
  PutHalf(bytes, 0x28, kHeader);
  PutHalf(bytes, 0x2A, kProgramHeader);
  PutHalf(bytes, 0x2C, static_cast<std::uint16_t>(segments.size()));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TestSegment& segment = segments[i];
    const std::size_t header = kHeader + kProgramHeader * i;
    PutWord(bytes, header + 0x00, segment.type);
    // For the one-segment file, the table ends at 52 + 32 = 84, so the data sits at offset 0x54
    // and the file holds 88 bytes, the numbers the refusal messages quote.
    PutWord(bytes, header + 0x04, static_cast<std::uint32_t>(bytes.size()));
    // Without its own vaddr, a segment's virtual and physical addresses are equal.
    PutWord(bytes, header + 0x08, segment.vaddr != 0 ? segment.vaddr : segment.paddr);
    PutWord(bytes, header + 0x0C, segment.paddr);
    PutWord(bytes, header + 0x10, static_cast<std::uint32_t>(segment.data.size()));
    PutWord(bytes, header + 0x14,
            static_cast<std::uint32_t>(segment.data.size()) + segment.memsz_extra);
    bytes.insert(bytes.end(), segment.data.begin(), segment.data.end());
  }
  return bytes;
}

class ElfImageTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  // Takes out by reference, so it must be declared after out to be built after it.
  const ScopedDebugLevel level_one_{out, 1};
  // Captures stdout around the conversion into out_, so a test can require that nothing was
  // printed and can show the output when an assertion fails.
  LoadFailure Convert(const std::vector<std::uint8_t>& file) {
    ::testing::internal::CaptureStdout();
    const LoadFailure result = ConvertElf(out, file, image_);
    out_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  // What the loader prints for `result`, naming the file "fw.elf".
  std::string Report(const std::vector<std::uint8_t>& file, const LoadFailure& result) {
    ::testing::internal::CaptureStdout();
    // The file bytes are passed as a string_view over the caller's vector, so file must outlive
    // this call.
    ReportLoadFailure(out, "fw.elf",
                      std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                      result, image_);
    return ::testing::internal::GetCapturedStdout();
  }

  // Takes only the first Length bytes, so Bytes must hold at least Length of them.
  std::string ImageBytes() const {
    return std::string(image_.Bytes.begin(),
                       image_.Bytes.begin() + static_cast<std::ptrdiff_t>(image_.Length));
  }

  // Filled by Convert. It keeps whatever an earlier conversion or the test itself left in it.
  Image image_;
  std::string out_;

 private:
};

// Only PT_LOAD segments with file data load: "text" at 0x1A000000 and "da" at paddr 0x1A000008,
// not at vaddr 0x10000000. The image starts at the lowest of them, and the entry point becomes the
// start address.
TEST_F(ElfImageTest, FileDataOfLoadSegmentsGoesToPhysicalAddressesFromTheLowest) {
  // Listed out of address order; .data runs in RAM (vaddr) but lies in
  // flash (paddr) behind .text; a note and a .bss-only segment load nothing.
  const auto file = ElfFile(
      {
          {1, 0x1A000008, {'d', 'a'}, 0x10000000, 16},
          {4, 0x1A000100, {'n', 'o', 't', 'e'}},
          {1, 0x1A000000, {'t', 'e', 'x', 't'}},
          {1, 0x10000100, {}, 0, 64},
      },
      0x1A000001);
  // Stops here on failure so the later checks do not run on an unfilled image, and shows what was
  // printed.
  ASSERT_EQ(Convert(file).Problem, LoadProblem::None) << out_;
  EXPECT_EQ(image_.Offset, 0x1A000000U);
  EXPECT_TRUE(image_.AddressFromFile);
  EXPECT_EQ(image_.StartAddress, 0x1A000001U);
  EXPECT_TRUE(image_.StartAddressGiven);
  EXPECT_EQ(out_, "");
  // Offsets 0 to 3 hold "text", 4 to 7 are 0xFF filler and 8 to 9 hold "da". The literal is split
  // because "\xFFda" would read as a single hex escape.
  EXPECT_EQ(ImageBytes(), "text\xFF\xFF\xFF\xFF" "da");
  // Offsets 4 to 7 came from no segment, while offset 8 holds the first byte of "da".
  EXPECT_FALSE(HoldsFileBytes(image_, 4, 8));
  EXPECT_TRUE(HoldsFileBytes(image_, 8, 9));
}

TEST_F(ElfImageTest, UnsupportedOrMalformedFilesAreRefusedWithoutReadingOutside) {
  // Copies the file and overwrites one field of width 1, 2 or 4 bytes at `at`.
  auto with = [](std::vector<std::uint8_t> file, std::size_t at, std::uint32_t value,
                 int width = 4) {
    if (width == 1) {
      file[at] = static_cast<std::uint8_t>(value);
    } else if (width == 2) {
      PutHalf(file, at, static_cast<std::uint16_t>(value));
    } else {
      PutWord(file, at, value);
    }
    return file;
  };
  // One 4-byte segment at address 0: 88 bytes in all, with its data at offset 0x54.
  const auto good = ElfFile({{1, 0, {1, 2, 3, 4}}});
  // The offset of program header 0, just past the 52-byte file header.
  constexpr std::size_t kSegment0 = 52;
  constexpr const char* kNothingLoadable =
      "File fw.elf: ELF file without loadable data (no PT_LOAD program header with file data): "
      "nothing to download\n";
  // The report names the file, and what of it is wrong.
  struct Row {
    const char* name;
    std::vector<std::uint8_t> file;
    LoadProblem problem;
    const char* message;
  };
  // Worked numbers: 0xFFFF entries of 32 bytes give 0x1FFFE0 bytes; 16-byte entries give 0x10
  // bytes at 0x34; 3 bytes at 0xFFFFFFFE need addresses up to 0x1_00000000; 0, 0x400000 and
  // 0x800000 lie in three different 4 MiB regions.
  const Row kRows[] = {
      {"64-bit", with(good, 4, 2, 1), LoadProblem::ElfNot32Bit,
       "File fw.elf is a 64-bit ELF file: korvane loads 32-bit ELF files (built for the target, "
       "e.g. with arm-none-eabi-gcc)\n"},
      {"unknown class", with(good, 4, 3, 1), LoadProblem::ElfNot32Bit,
       "File fw.elf: unknown ELF class 3 (neither 32- nor 64-bit)\n"},
      {"big-endian", with(good, 5, 2, 1), LoadProblem::ElfNotLittleEndian,
       "File fw.elf is a big-endian ELF file: korvane loads little-endian ELF files (the byte "
       "order of LPC and ADuC70xx parts)\n"},
      {"unknown byte order", with(good, 5, 0, 1), LoadProblem::ElfNotLittleEndian,
       "File fw.elf: unknown ELF byte order 0\n"},
      {"magic only",
       {0x7F, 'E', 'L', 'F'},
       LoadProblem::ElfHeaderCutShort,
       "File fw.elf: ELF header cut short (the file holds 4 bytes)\n"},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 40),
       LoadProblem::ElfHeaderCutShort,
       "File fw.elf: ELF header cut short (the file holds 40 bytes)\n"},
      {"no program headers", with(good, 0x2C, 0, 2), LoadProblem::ElfNothingLoadable,
       kNothingLoadable},
      {"only a note", ElfFile({{4, 0, {1}}}), LoadProblem::ElfNothingLoadable, kNothingLoadable},
      {"only .bss", ElfFile({{1, 0, {}, 0, 32}}), LoadProblem::ElfNothingLoadable,
       kNothingLoadable},
      {"table beyond the file", with(good, 0x1C, 0xFFFFFFF0), LoadProblem::ElfProgramHeadersOutside,
       "File fw.elf: the ELF program header table (0x20 bytes at offset 0xFFFFFFF0) does not lie "
       "within the file (88 bytes)\n"},
      {"table entries too small", with(good, 0x2A, 16, 2), LoadProblem::ElfProgramHeadersOutside,
       "File fw.elf: the ELF program header table (0x10 bytes at offset 0x34) does not lie "
       "within the file (88 bytes)\n"},
      {"too many entries", with(good, 0x2C, 0xFFFF, 2), LoadProblem::ElfProgramHeadersOutside,
       "File fw.elf: the ELF program header table (0x1FFFE0 bytes at offset 0x34) does not lie "
       "within the file (88 bytes)\n"},
      {"segment offset beyond the file", with(good, kSegment0 + 4, 0xFFFFFFFF),
       LoadProblem::ElfSegmentOutside,
       "File fw.elf: ELF program header 0 points beyond the end of the file (0x4 bytes at "
       "offset 0xFFFFFFFF; the file holds 88 bytes)\n"},
      {"segment size beyond the file", with(good, kSegment0 + 0x10, 0x7FFFFFFF),
       LoadProblem::ElfSegmentOutside,
       "File fw.elf: ELF program header 0 points beyond the end of the file (0x7FFFFFFF bytes at "
       "offset 0x54; the file holds 88 bytes)\n"},
      {"segment past 4 GiB", ElfFile({{1, 0xFFFFFFFE, {1, 2, 3}}}),
       LoadProblem::ElfSegmentBeyond4GiB,
       "File fw.elf: ELF program header 0 (0x3 bytes at 0xFFFFFFFE) runs past the end of the "
       "32-bit address space\n"},
      {"three regions", ElfFile({{1, 0, {1}}, {1, 0x400000, {2}}, {1, 0x800000, {3}}}),
       LoadProblem::RegionChange,
       "File fw.elf: ELF program header 2 at address 0x00800000 lies in a third 4 MiB region; the "
       "image holds data at 0x00000000 and 0x00400000 already (two regions at most, one per flash "
       "bank)\n"},
      {"segments overlapping with other data", ElfFile({{1, 0, {1, 2}}, {1, 1, {3}}}),
       LoadProblem::OverlappingData,
       "File fw.elf: ELF program header 1 puts 0x03 at 0x00000001, where an earlier record put "
       "0x02\n"},
      {"built for x86", with(good, 0x12, 3, 2), LoadProblem::ElfNotArm,
       "File fw.elf is an ELF file for machine 3 (x86), not for ARM: build it for the target "
       "(e.g. with arm-none-eabi-gcc)\n"},
      {"built for no machine", with(good, 0x12, 0, 2), LoadProblem::ElfNotArm,
       "File fw.elf is an ELF file for machine 0 (none), not for ARM: build it for the target "
       "(e.g. with arm-none-eabi-gcc)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Clears the image so that data from an earlier row cannot fix the region or collide with this
    // row's segments.
    image_ = Image{};
    const LoadFailure result = Convert(row.file);
    EXPECT_EQ(result.Problem, row.problem);
    // The message is built from both the file and the failure details that Convert returned.
    EXPECT_EQ(Report(row.file, result), row.message);
  }
}

// Bank B is listed first, yet the main region is the lowest address. The third segment writes 0xA1
// again at 0x1A000001, and repeating the same byte is accepted, unlike the overlapping row that
// writes a different value.
TEST_F(ElfImageTest, SegmentsInBothFlashBanksLoadAsTwoRegions) {
  ASSERT_FALSE(Convert(ElfFile({{1, 0x1B000000, {0xB0}},
                                {1, 0x1A000000, {0xA0, 0xA1}},
                                {1, 0x1A000001, {0xA1}}}))
                   .Failed());
  EXPECT_EQ(image_.Offset, 0x1A000000U);
  EXPECT_EQ(image_.Length, 2U);
  // The 0x1B000000 data is held outside the main region, in MoreRegions.
  ASSERT_EQ(image_.MoreRegions.size(), 1U);
  EXPECT_EQ(image_.MoreRegions[0].Offset, 0x1B000000U);
  EXPECT_EQ(image_.MoreRegions[0].Bytes[0], 0xB0);
}

// With 4 bytes already at 0x10000, the image start stays put, so a segment at 0x100 is refused as
// below it and the failure carries that address.
TEST_F(ElfImageTest, DataAlreadyInTheImageFixesTheRegion) {
  image_.Length = 4;
  image_.Bytes.assign(4, 0);
  image_.Offset = 0x10000;
  const auto file = ElfFile({{1, 0x100, {1}}});
  const LoadFailure below = Convert(file);
  EXPECT_EQ(below.Problem, LoadProblem::DataBelowImage);
  EXPECT_EQ(below.Address, 0x100U);
  EXPECT_EQ(Report(file, below),
            "File fw.elf: ELF program header 0 at address 0x00000100 lies below the image start "
            "0x00010000\n");
}

}  // namespace
}  // namespace korvane
