// The ADuC70xx download plan, made without a port: the bytes the flash is to
// hold from offset 0, the packets they travel in, the erase, verify and
// start, and every refusal that must come before the erase.
#include "aduc/aduc_download_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aduc/aduc_image.h"
#include "aduc/aduc_parts.h"
#include "image/file_bytes.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The flash's own address: images whose file bytes start here are linked at the flash, and the
// plan sends those bytes from loader offset 0.
constexpr std::size_t kMirror = kAducFlashAddress;

// A name that FindAducPart does not know fails the test, yet a default AducPart is still returned
// so the remaining checks run rather than crash.
AducPart Part(std::string_view name) {
  const std::optional<AducPart> part = FindAducPart(name);
  EXPECT_TRUE(part.has_value()) << name;
  return part.value_or(AducPart{});
}

// An image of `length` bytes from 0, with file bytes counting up from 1
// only in [first, first + count); the rest erased and not from a file.
Image ImageWithData(std::size_t length, std::size_t first, std::size_t count) {
  // Values are cast to uint8_t, so they wrap after 255. Requires first + count <= length, since
  // the loop indexes Bytes directly.
  Image image;
  image.Length = length;
  image.Bytes.assign(length, kErasedByte);
  image.FileBytes.assign(length, false);
  for (std::size_t i = 0; i < count; ++i) {
    image.Bytes[first + i] = static_cast<std::uint8_t>(i + 1);
  }
  MarkFileBytes(image, first, first + count);
  return image;
}

// Notes are joined without a separator; each expected note carries its own line end.
std::string NotesText(const PlannedAducDownload& planned) {
  std::string text;
  for (const PlanNote& note : planned.Notes) text += note.Text;
  return text;
}

std::vector<std::size_t> BlockLengths(const AducDownloadPlan& plan) {
  std::vector<std::size_t> lengths;
  for (const AducBlock& block : plan.Blocks) lengths.push_back(block.Length);
  return lengths;
}

// Packets are at most 250 bytes, and the last one takes the remainder.
TEST(AducDownloadPlan, ImageTravelsIn250BytePacketsFromLoaderAddress0) {
  struct Row {
    const char* name;
    std::size_t length;  // of the image, as loaded and aligned
    std::size_t first;   // of its file bytes
    std::vector<std::size_t> blocks;
    bool linked_at_flash;
  };
  const Row kRows[] = {
      {"empty image", 0, 0, {}, false},
      {"one word", 4, 0, {4}, false},
      {"one full packet", 250, 0, {250}, false},
      {"one full packet and one word", 252, 0, {250, 2}, false},
      {"four full packets", 1000, 0, {250, 250, 250, 250}, false},
      {"the whole 62 KiB flash", 62 * 1024, 0, std::vector<std::size_t>(253, 250), false},
      {"linked at 0x80000", kMirror + 600, kMirror, {250, 250, 100}, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::size_t> expected = row.blocks;
    // 62 KiB is 63488 bytes: 253 full packets make 63250, leaving a final packet of 238. A vector
    // initialiser cannot express that tail, so it is appended here.
    if (row.length == 62 * 1024) expected.push_back(62 * 1024 - 253 * 250);
    // Every byte from `first` to the end comes from the file. For the empty image, count is 0 and
    // nothing is marked.
    const Image image = ImageWithData(row.length, row.first, row.length - row.first);
    const PlannedAducDownload planned = PlanAducDownload(Part("ADuC7026"), image, {});
    ASSERT_FALSE(planned.Refusal.Failed()) << NotesText(planned);
    EXPECT_TRUE(planned.Notes.empty());
    const AducDownloadPlan& plan = planned.Plan;
    // For the row linked at 0x80000, the 600 file bytes become packets of 250, 250 and 100 at
    // addresses 0, 250 and 500.
    EXPECT_EQ(BlockLengths(plan), expected);
    // Each packet's address is the offset of its bytes from the flash start.
    std::uint32_t address = 0;
    for (const AducBlock& block : plan.Blocks) {
      EXPECT_EQ(block.Address, address);
      address += static_cast<std::uint32_t>(block.Length);
    }
    // Bytes below `first` are never sent: an image linked at the flash is moved down, so plan data
    // starts at its first file byte.
    EXPECT_EQ(plan.Data.size(), row.length - row.first);
    EXPECT_TRUE(std::equal(plan.Data.begin(), plan.Data.end(),
                           image.Bytes.begin() + static_cast<std::ptrdiff_t>(row.first)));
    EXPECT_EQ(plan.LinkedAtFlash, row.linked_at_flash);
    // The mass erase clears the part's whole flash, 512 bytes a page.
    EXPECT_EQ(plan.ErasedPages, 62U * 1024U / 512U);
    EXPECT_EQ(plan.Part.Name, "ADuC7026");
  }
}

TEST(AducDownloadPlan, VerifyAndStartFollowTheOptions) {
  struct Row {
    bool verify_flash;
    bool no_start;
  };
  // All four combinations of the two options, so neither flag can leak into the other's field.
  for (const Row row : {Row{false, false}, Row{true, false}, Row{false, true}, Row{true, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "-Verify " << row.verify_flash << " -donotstart " << row.no_start);
    DownloadOptions options;
    options.VerifyFlash = row.verify_flash;
    options.NoStart = row.no_start;
    const PlannedAducDownload planned =
        PlanAducDownload(Part("ADuC7026"), ImageWithData(8, 0, 8), options);
    ASSERT_FALSE(planned.Refusal.Failed());
    EXPECT_EQ(planned.Plan.Verify, row.verify_flash);
    EXPECT_EQ(planned.Plan.Start, !row.no_start);
  }
}

TEST(AducDownloadPlan, ImageShorterThanItsBufferIsPaddedWithErasedBytes) {
  // A buffer that stops before the aligned length: the rest is erased flash.
  Image image = ImageWithData(6, 0, 6);
  // Length now exceeds the six bytes the buffer holds. The plan's data is checked to be exactly
  // those six.
  image.Length = 8;
  const PlannedAducDownload planned = PlanAducDownload(Part("ADuC7026"), image, {});
  ASSERT_FALSE(planned.Refusal.Failed());
  EXPECT_EQ(planned.Plan.Data, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(AducDownloadPlan, ImagesThatCannotBeWrittenAreRefusedBeforeTheErase) {
  struct Row {
    const char* name;
    const char* part;
    Image image;
    Reason reason;
    std::string note;
  };
  // An image whose offset lies at 0x400000, well beyond both the flash and its mirror.
  Image outside = ImageWithData(4, 0, 4);
  outside.Offset = 0x400000;
  // The first region is writable; only the extra region lies outside, and the refusal still names
  // that region's address.
  Image second_region = ImageWithData(4, 0, 4);
  second_region.MoreRegions.push_back(ImageWithData(4, 0, 4));
  second_region.MoreRegions.back().Offset = 0x400000;
  // The size in each note counts from the first file byte. For the ADuC7061 row, that is 32768 + 4
  // = 32772 bytes, not the distance from 0.
  const Row kRows[] = {
      {"larger than the 62 KiB flash", "ADuC7026", ImageWithData(62 * 1024 + 4, 0, 62 * 1024 + 4),
       Reason::AducImageTooLarge,
       "The image (63492 bytes) does not fit the 63488 bytes of ADuC7026 flash; nothing was "
       "erased.\n"},
      {"larger than the 32 KiB flash, linked at 0x80000", "ADuC7061",
       ImageWithData(kMirror + 32 * 1024 + 4, kMirror, 32 * 1024 + 4), Reason::AducImageTooLarge,
       "The image (32772 bytes) does not fit the 32768 bytes of ADuC7061 flash; nothing was "
       "erased.\n"},
      {"in another 4 MiB region", "ADuC7026", outside, Reason::AducImageTooLarge,
       "The image lies at 0x00400000, outside the ADuC70xx flash (at 0x80000, mirrored at 0); "
       "nothing was sent to the target.\n"},
      {"with a second region", "ADuC7026", second_region, Reason::AducImageTooLarge,
       "The image lies at 0x00400000, outside the ADuC70xx flash (at 0x80000, mirrored at 0); "
       "nothing was sent to the target.\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const PlannedAducDownload planned = PlanAducDownload(Part(row.part), row.image, {});
    // The exit status is streamed only to show which refusal came back when the reason does not
    // match.
    EXPECT_TRUE(planned.Refusal.Is(row.reason)) << planned.Refusal.ExitStatus();
    EXPECT_EQ(NotesText(planned), row.note);
    // A refusal yields exactly one note, at level 1, so it is printed at the default output level.
    ASSERT_EQ(planned.Notes.size(), 1U);
    EXPECT_EQ(planned.Notes[0].Level, 1);
  }
}

TEST(AducDownloadPlan, ImageWithDataBothAtTheMirrorAndAtTheFlashIsRefused) {
  // Eight file bytes at the flash address, plus one byte at 0x10 inside the mirror. Both regions
  // map to the same flash cells, so the plan cannot choose between them.
  Image image = ImageWithData(kMirror + 8, kMirror, 8);
  image.Bytes[0x10] = 0x42;
  MarkFileBytes(image, 0x10, 0x11);
  const PlannedAducDownload planned = PlanAducDownload(Part("ADuC7026"), image, {});
  EXPECT_TRUE(planned.Refusal.Is(Reason::AducAmbiguousImage));
  EXPECT_EQ(NotesText(planned),
            "The image holds data at 0x00010 and at 0x80000: the ADuC70xx flash at 0x80000 is "
            "mirrored at 0, so both are the same flash. Link the image at one of them.\n");
}

}  // namespace
}  // namespace korvane
