// The whole ADuC70xx download, worked out before the first packet goes to
// the loader: the bytes the flash is to hold from offset 0, the mass erase,
// the write packets in order, whether they are verified, and whether the
// code is started. Everything that can refuse a download before the erase
// refuses it here; carrying the plan out (aduc/aduc_download_executor)
// decides nothing the plan could have decided. Nothing here touches a port
// or prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "aduc/aduc_parts.h"
#include "base/plan_note.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"

namespace korvane {

// The mass erase clears every 512-byte flash page.
inline constexpr std::uint32_t kAducPageBytes = 512;

// One packet's share of the flash: the loader address counts from the
// start of the flash, and is the offset of the bytes in the plan's Data.
struct AducBlock {
  std::uint32_t Address = 0;
  std::size_t Length = 0;
  friend bool operator==(const AducBlock&, const AducBlock&) = default;
};

struct AducDownloadPlan {
  AducPart Part{};
  // The flash contents from offset 0, as they are written (the image padded
  // to its aligned length with erased bytes).
  std::vector<std::uint8_t> Data;
  bool LinkedAtFlash = false;     // the image lay at 0x80000: written through the mirror at 0
  std::uint32_t ErasedPages = 0;  // what the mass erase clears: every page of the part's flash
  std::vector<AducBlock> Blocks;  // the write packets in order; the verify packets the same
  bool Verify = false;            // "-Verify": every block sent again as a verify packet
  bool Start = true;              // the run packet starts the code ("-donotstart": not)
};

// A plan, or the refusal of the download with nothing erased.
struct PlannedAducDownload {
  std::vector<PlanNote> Notes;  // printed in order before anything else happens
  Result Refusal;               // failed: the download is refused
  AducDownloadPlan Plan;        // valid when the refusal is a success
};

// Plans the download of `image` (as loaded and aligned) into `part`. Refused:
// an image outside the flash (status 40), one linked at both 0 and 0x80000
// (status 1), one larger than the part's flash (status 40).
PlannedAducDownload PlanAducDownload(const AducPart& part, const Image& image,
                                     const DownloadOptions& options);

}  // namespace korvane
