/*
 * Reads a planned flash range into a FlashContents. The buffer is sized to the whole range and
 * filled with kErasedByte first, and only the part from UnreadBytes on is read, so the leading
 * bytes that cannot be read stay as erased bytes.
 */
#include "nxp/operations/flash_readback.h"

#include <algorithm>
#include <span>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "base/result.h"
#include "image/image.h"
#include "nxp/isp/read_memory.h"

namespace korvane {

Result ReadBackFlash(IspLink& link, ChipVariant variant,
                     const ReadBackPlan& plan, FlashContents& contents) {
  Output& out = link.Port.Out();
  contents.Address = plan.Address;
  contents.Bytes.assign(static_cast<std::size_t>(plan.Length), kErasedByte);
  contents.UnreadBytes = plan.UnreadBytes;
  ProgressLine progress(out, link.Port.System(), "Reading", plan.Length - plan.UnreadBytes);
  out.Printf(2, "Reading %lu bytes from 0x%08lX ", static_cast<unsigned long>(plan.Length),
              static_cast<unsigned long>(plan.Address));
  // The read starts UnreadBytes into both the flash and the buffer, so Bytes[i] still belongs to
  // Address + i; for example, with UnreadBytes 512 the bytes from Address + 512 land in Bytes[512]
  // onward.
  const Result result = ReadMemory(
      link, variant, plan.Address + plan.UnreadBytes,
      std::span(contents.Bytes).subspan(static_cast<std::size_t>(plan.UnreadBytes)), &progress);
  out.Printf(2, "\n");
  if (!result.Failed()) progress.Finish();
  return result;
}

}  // namespace korvane
