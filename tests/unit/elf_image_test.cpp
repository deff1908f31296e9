#include "image/elf_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "image/file_bytes.h"

namespace korvane {
namespace {

struct TestSegment {
  std::uint32_t type = 1;  // PT_LOAD
  std::uint32_t paddr = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t vaddr = 0;
  std::uint32_t memsz_extra = 0;  // .bss behind the file data
};

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutHalf(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A 32-bit little-endian ARM executable: header, program headers, then the
// segments' data in order.
std::vector<std::uint8_t> ElfFile(const std::vector<TestSegment>& segments,
                                  std::uint32_t entry = 0) {
  constexpr std::size_t kHeader = 52;
  constexpr std::size_t kProgramHeader = 32;
  std::vector<std::uint8_t> bytes(kHeader + kProgramHeader * segments.size(), 0);
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(std::begin(ident), std::end(ident), bytes.begin());
  PutHalf(bytes, 0x10, 2);   // ET_EXEC
  PutHalf(bytes, 0x12, 40);  // EM_ARM
  PutWord(bytes, 0x14, 1);
  PutWord(bytes, 0x18, entry);
  PutWord(bytes, 0x1C, kHeader);
  PutHalf(bytes, 0x28, kHeader);
  PutHalf(bytes, 0x2A, kProgramHeader);
  PutHalf(bytes, 0x2C, static_cast<std::uint16_t>(segments.size()));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TestSegment& segment = segments[i];
    const std::size_t header = kHeader + kProgramHeader * i;
    PutWord(bytes, header + 0x00, segment.type);
    PutWord(bytes, header + 0x04, static_cast<std::uint32_t>(bytes.size()));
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
  ElfResult Convert(const std::vector<std::uint8_t>& file) {
    ::testing::internal::CaptureStdout();
    const ElfResult result = ConvertElf(file, image_);
    out_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  std::string ImageBytes() const {
    return std::string(image_.Bytes.begin(),
                       image_.Bytes.begin() + static_cast<std::ptrdiff_t>(image_.Length));
  }

  Image image_;
  std::string out_;

 private:
  ScopedDebugLevel debug_level_guard_{1};
};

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
  ASSERT_EQ(Convert(file).Status, ElfStatus::Ok) << out_;
  EXPECT_EQ(image_.Offset, 0x1A000000U);
  EXPECT_TRUE(image_.AddressFromFile);
  EXPECT_EQ(image_.StartAddress, 0x1A000001U);
  EXPECT_EQ(out_, "Start Address = 0x1A000001\n");
  EXPECT_EQ(ImageBytes(), "text\xFF\xFF\xFF\xFF" "da");
  EXPECT_FALSE(HoldsFileBytes(image_, 4, 8));
  EXPECT_TRUE(HoldsFileBytes(image_, 8, 9));
}

TEST_F(ElfImageTest, UnsupportedOrMalformedFilesAreRefusedWithoutReadingOutside) {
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
  const auto good = ElfFile({{1, 0, {1, 2, 3, 4}}});
  constexpr std::size_t kSegment0 = 52;
  struct Row {
    const char* name;
    std::vector<std::uint8_t> file;
    ElfStatus status;
  };
  const Row kRows[] = {
      {"64-bit", with(good, 4, 2, 1), ElfStatus::Not32Bit},
      {"big-endian", with(good, 5, 2, 1), ElfStatus::NotLittleEndian},
      {"magic only", {0x7F, 'E', 'L', 'F'}, ElfStatus::HeaderCutShort},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 40),
       ElfStatus::HeaderCutShort},
      {"no program headers", with(good, 0x2C, 0, 2), ElfStatus::NothingLoadable},
      {"only a note", ElfFile({{4, 0, {1}}}), ElfStatus::NothingLoadable},
      {"only .bss", ElfFile({{1, 0, {}, 0, 32}}), ElfStatus::NothingLoadable},
      {"table beyond the file", with(good, 0x1C, 0xFFFFFFF0), ElfStatus::ProgramHeadersOutside},
      {"table entries too small", with(good, 0x2A, 16, 2), ElfStatus::ProgramHeadersOutside},
      {"too many entries", with(good, 0x2C, 0xFFFF, 2), ElfStatus::ProgramHeadersOutside},
      {"segment offset beyond the file", with(good, kSegment0 + 4, 0xFFFFFFFF),
       ElfStatus::SegmentOutside},
      {"segment size beyond the file", with(good, kSegment0 + 0x10, 0x7FFFFFFF),
       ElfStatus::SegmentOutside},
      {"segment past 4 GiB", ElfFile({{1, 0xFFFFFFFE, {1, 2, 3}}}), ElfStatus::SegmentBeyond4GiB},
      {"two regions", ElfFile({{1, 0, {1}}, {1, 0x400000, {2}}}), ElfStatus::DataBeyondRegion},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    image_ = Image{};
    EXPECT_EQ(Convert(row.file).Status, row.status);
  }
}

TEST_F(ElfImageTest, DataAlreadyInTheImageFixesTheRegion) {
  image_.Length = 4;
  image_.Bytes.assign(4, 0);
  image_.Offset = 0x10000;
  const ElfResult below = Convert(ElfFile({{1, 0x100, {1}}}));
  EXPECT_EQ(below.Status, ElfStatus::DataBelowImage);
  EXPECT_EQ(below.Address, 0x100U);
}

}  // namespace
}  // namespace korvane
