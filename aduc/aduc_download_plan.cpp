/*
 * Turns a loaded image and an identified part into a complete download plan, or into a refusal
 * whose reason is its one level-1 note. PlanAducDownload places the image, refuses when placement
 * fails or the placed length exceeds the part's flash, and then fills the data, blocks, erase page
 * count and the verify and start flags.
 */
#include "aduc/aduc_download_plan.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "aduc/aduc_image.h"
#include "aduc/aduc_packet.h"
#include "base/text_format.h"

namespace korvane {

namespace {

PlannedAducDownload Refused(Result refusal, std::string why) {
  PlannedAducDownload planned;
  // The reason becomes the plan's only note, which the caller prints before returning the refusal.
  planned.Notes.push_back(PlanNote{1, std::move(why)});
  planned.Refusal = std::move(refusal);
  return planned;
}

// The flash contents in packets of up to 250 bytes, from loader address 0.
std::vector<AducBlock> BlocksOf(std::size_t length) {
  std::vector<AducBlock> blocks;
  // Example: 600 bytes give blocks at 0, 250 and 500 of 250, 250 and 100 bytes; a length of 0
  // gives no blocks.
  for (std::size_t offset = 0; offset < length; offset += kAducMaxPacketData) {
    blocks.push_back(AducBlock{static_cast<std::uint32_t>(offset),
                               std::min(length - offset, std::size_t{kAducMaxPacketData})});
  }
  return blocks;
}

}  // namespace

PlannedAducDownload PlanAducDownload(const AducPart& part, const Image& image,
                                     const DownloadOptions& options) {
  const AducFlashImage placed = PlaceAducImage(image);
  if (placed.Outcome.Failed()) {
    return Refused(placed.Outcome, placed.Refusal);
  }
  if (placed.Length > part.FlashBytes) {
    return Refused(Result::Failure(Reason::AducImageTooLarge),
                   FormatText("The image (%zu bytes) does not fit the %u bytes of %s flash; "
                              "nothing was erased.\n",
                              placed.Length, static_cast<unsigned>(part.FlashBytes),
                              std::string(part.Name).c_str()));
  }

  PlannedAducDownload planned;
  AducDownloadPlan& plan = planned.Plan;
  plan.Part = part;
  // The loaded image is padded to the aligned length; bytes it does not
  // hold are erased flash.
  plan.Data.assign(placed.Length, kErasedByte);
  // When the placed data starts beyond the loaded bytes, nothing is copied and Data stays all
  // erased bytes.
  if (placed.ImageOffset < image.Bytes.size()) {
    // held never exceeds the bytes left after ImageOffset, so the copy stays inside image.Bytes.
    const std::size_t held = std::min(placed.Length, image.Bytes.size() - placed.ImageOffset);
    const auto first = image.Bytes.begin() + static_cast<std::ptrdiff_t>(placed.ImageOffset);
    std::copy(first, first + static_cast<std::ptrdiff_t>(held), plan.Data.begin());
  }
  plan.LinkedAtFlash = placed.LinkedAtFlash;
  // Example: 62 KiB of flash gives 124 pages.
  plan.ErasedPages = part.FlashBytes / kAducPageBytes;
  plan.Blocks = BlocksOf(placed.Length);
  plan.Verify = options.VerifyFlash;
  plan.Start = !options.NoStart;
  return planned;
}

}  // namespace korvane
