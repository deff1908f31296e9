#include "nxp/operations/flash_verify.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "nxp/isp/read_memory.h"

namespace korvane {

namespace {

// Differences listed one by one before the count.
constexpr std::size_t kDifferencesShown = 8;

}  // namespace

Result VerifyFlashAgainstImage(SerialPort& port, LpcAnswerBuffer& answer, ChipVariant variant,
                               const VerifyPlan& plan) {
  if (plan.Empty) {
    return Result::Success();
  }
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(plan.ReadEnd - plan.ReadBegin));
  ProgressLine progress("Reading", flash.size());
  DebugPrintf(2, "Reading %lu bytes from 0x%08lX ", static_cast<unsigned long>(flash.size()),
              static_cast<unsigned long>(plan.ReadBegin));
  const Result read = ReadMemory(port, answer, variant, plan.ReadBegin, flash, &progress);
  DebugPrintf(2, "\n");
  if (read.Failed()) {
    return read;
  }
  progress.Finish();

  const Image& image = plan.Target;
  std::uint64_t count = 0;
  std::uint64_t differing = 0;
  for (std::uint64_t address = std::max(plan.First, plan.Overlay); address < plan.End; ++address) {
    const std::uint64_t offset = address - image.Offset;
    if (!plan.Compares(offset)) continue;
    ++count;
    const std::uint8_t expected = image.Bytes[static_cast<std::size_t>(offset)];
    const std::uint8_t found = flash[static_cast<std::size_t>(address - plan.ReadBegin)];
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
