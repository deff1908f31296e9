/*
 * Checks a verify plan's image against the flash without writing anything. Each bank plan that has
 * something to compare (the main plan and any in BankB) is read whole into a buffer with the
 * read-memory command, then each image address the plan compares is checked byte by byte. One
 * Tally runs across all banks, so the printed differences and the final count cover every bank
 * together, and any difference fails with FlashDiffers.
 */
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

namespace {

// Shared by all banks of one verify: how many bytes were compared and how many of them differ.
struct Tally {
  std::uint64_t Compared = 0;
  std::uint64_t Differing = 0;
};

// Reads one bank's range and compares it with its part of the image.
Result CompareBank(IspLink& link, ChipVariant variant,
                   const VerifyPlan& plan, Tally& tally) {
  Output& out = link.Port.Out();
  // The buffer covers ReadBegin up to ReadEnd, so a flash address maps to index address -
  // ReadBegin below.
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(plan.ReadEnd - plan.ReadBegin));
  ProgressLine progress(out, link.Port.System(), "Reading", flash.size());
  out.Printf(2, "Reading %lu bytes from 0x%08lX ", static_cast<unsigned long>(flash.size()),
              static_cast<unsigned long>(plan.ReadBegin));
  const Result read = ReadMemory(link, variant, plan.ReadBegin, flash, &progress);
  out.Printf(2, "\n");
  if (read.Failed()) {
    return read;
  }
  progress.Finish();

  const Image& image = plan.Target;
  // Comparison starts at the later of First and Overlay, which skips what the boot ROM covers. The
  // offset indexes the image, and Compares may leave single offsets out.
  for (std::uint64_t address = std::max(plan.First, plan.Overlay); address < plan.End; ++address) {
    const std::uint64_t offset = address - image.Offset;
    if (!plan.Compares(offset)) continue;
    ++tally.Compared;
    const std::uint8_t expected = image.Bytes[static_cast<std::size_t>(offset)];
    const std::uint8_t found = flash[static_cast<std::size_t>(address - plan.ReadBegin)];
    if (expected == found) continue;
    // Only the first kDifferencesShown differences across all banks are printed; later ones are
    // only counted.
    if (tally.Differing < kDifferencesShown) {
      out.Printf(1, "Differs at 0x%08lX: flash 0x%02X, image 0x%02X\n",
                  static_cast<unsigned long>(address), found, expected);
    }
    ++tally.Differing;
  }
  return Result::Success();
}

}  // namespace

Result VerifyFlashAgainstImage(IspLink& link, ChipVariant variant,
                               const VerifyPlan& plan) {
  Output& out = link.Port.Out();
  std::vector<const VerifyPlan*> banks;
  // A bank with nothing to compare is not read at all. When no bank is left, the verify succeeds
  // without a read.
  if (!plan.Empty) banks.push_back(&plan);
  for (const VerifyPlan& bank : plan.BankB) {
    if (!bank.Empty) banks.push_back(&bank);
  }
  if (banks.empty()) {
    return Result::Success();
  }
  Tally tally;
  for (const VerifyPlan* bank : banks) {
    if (const Result compared = CompareBank(link, variant, *bank, tally);
        compared.Failed()) {
      return compared;
    }
  }
  if (tally.Differing != 0) {
    out.Printf(1, "Flash differs from the image: %lu of %lu bytes compared differ.\n",
                static_cast<unsigned long>(tally.Differing),
                static_cast<unsigned long>(tally.Compared));
    return Result::Failure(Reason::FlashDiffers);
  }
  out.Printf(1, "Flash matches the image: %lu bytes compared.\n",
              static_cast<unsigned long>(tally.Compared));
  return Result::Success();
}

}  // namespace korvane
