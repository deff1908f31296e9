#include "nxp/operations/flash_verify.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "base/result.h"
#include "image/file_bytes.h"
#include "nxp/isp/read_memory.h"
#include "nxp/operations/flash_preparation.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/flash_fit.h"
#include "nxp/plan/vector_checksum.h"

namespace korvane {

namespace {

// Differences listed one by one before the count.
constexpr std::size_t kDifferencesShown = 8;

std::uint64_t AlignDown(std::uint64_t value) { return value & ~std::uint64_t{3}; }
std::uint64_t AlignUp(std::uint64_t value) { return (value + 3) & ~std::uint64_t{3}; }

}  // namespace

Result VerifyFlashAgainstImage(LpcDownload& download) {
  // The image as a download would write it: placed, checksum patched,
  // checked against the part's flash.
  PlaceAddresslessImage(download.Target, download.Part);
  if (const Result result = PatchImageVectorChecksum(download); result.Failed()) {
    return result;
  }
  if (const Result result = CheckImageFitsFlash(download.Target, download.Part); result.Failed()) {
    return result;
  }
  const Image& image = download.Target;
  const std::optional<FileByteSpan> span = SpanOfFileBytes(image);
  if (!span) {
    return Result::Success();
  }
  const auto slot = VectorChecksumSlot(download.Part.Variant);
  const bool checksum_written =
      slot && WritesSectorZero(download.Target, download.Part, download.RamResident);
  auto compared = [&](std::uint64_t offset) {
    return HoldsFileBytes(image, offset, offset + 1) ||
           (checksum_written && offset >= *slot && offset < *slot + 4);
  };

  const std::uint64_t overlay = BootRomMappedBytes(download.Part.Variant);
  const std::uint64_t first = image.Offset + span->First;
  const std::uint64_t end = image.Offset + span->End;
  const std::uint64_t read_begin = AlignDown(std::max(first, overlay));
  const std::uint64_t read_end = AlignUp(end);
  if (first < overlay) {
    std::uint64_t hidden = 0;
    for (std::uint64_t address = first; address < std::min(end, overlay); ++address) {
      hidden += compared(address - image.Offset) ? 1 : 0;
    }
    DebugPrintf(1,
                "Not compared: 0x%08lX..0x%08lX (%lu bytes of the image), where the boot ROM "
                "lies over the flash in ISP mode.\n",
                static_cast<unsigned long>(first),
                static_cast<unsigned long>(std::min(end, overlay) - 1),
                static_cast<unsigned long>(hidden));
  }
  if (read_begin >= read_end) {
    DebugPrintf(1, "Nothing to compare: the image lies only where the boot ROM lies over the flash.\n");
    return Result::Failure(Reason::OutsidePartFlash);
  }

  std::vector<std::uint8_t> flash(static_cast<std::size_t>(read_end - read_begin));
  ProgressLine progress("Reading", flash.size());
  DebugPrintf(2, "Reading %lu bytes from 0x%08lX ", static_cast<unsigned long>(flash.size()),
              static_cast<unsigned long>(read_begin));
  const Result read = ReadMemory(download.Port, download.Answer, download.Part.Variant, read_begin,
                                 flash, &progress);
  DebugPrintf(2, "\n");
  if (read.Failed()) {
    return read;
  }
  progress.Finish();

  std::uint64_t count = 0;
  std::uint64_t differing = 0;
  for (std::uint64_t address = std::max(first, overlay); address < end; ++address) {
    const std::uint64_t offset = address - image.Offset;
    if (!compared(offset)) continue;
    ++count;
    const std::uint8_t expected = image.Bytes[static_cast<std::size_t>(offset)];
    const std::uint8_t found = flash[static_cast<std::size_t>(address - read_begin)];
    if (expected == found) continue;
    if (differing < kDifferencesShown) {
      DebugPrintf(1, "Differs at 0x%08lX: flash 0x%02X, image 0x%02X\n",
                  static_cast<unsigned long>(address), found, expected);
    }
    ++differing;
  }
  if (differing != 0) {
    DebugPrintf(1, "Flash differs from the image: %lu of %lu bytes compared differ.\n",
                static_cast<unsigned long>(differing), static_cast<unsigned long>(count));
    return Result::Failure(Reason::FlashDiffers);
  }
  DebugPrintf(1, "Flash matches the image: %lu bytes compared.\n",
              static_cast<unsigned long>(count));
  return Result::Success();
}

}  // namespace korvane
