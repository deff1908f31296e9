#include "nxp/operations/flash_readback.h"

#include <algorithm>
#include <span>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "base/result.h"
#include "image/image.h"
#include "nxp/isp/read_memory.h"
#include "nxp/plan/flash_banks.h"

namespace korvane {

namespace {

void PrintBanks(const std::vector<FlashBank>& banks) {
  for (std::size_t i = 0; i < banks.size(); ++i) {
    DebugPrintf(1, "%s0x%08lX..0x%08lX", i == 0 ? "" : " and ",
                static_cast<unsigned long>(banks[i].Base),
                static_cast<unsigned long>(banks[i].Base + banks[i].Size - 1));
  }
}

}  // namespace

Result ReadBackFlash(SerialPort& port, LpcAnswerBuffer& answer, const LpcPartEntry& part,
                     const ReadRange& range, FlashContents& contents) {
  const std::vector<FlashBank> banks = FlashBanksOf(part);
  if (banks.empty()) {
    DebugPrintf(1, "LPC%s has no flash to read.\n", part.Product);
    return Result::Failure(Reason::OutsidePartFlash);
  }
  std::uint64_t address = banks.front().Base;
  std::uint64_t length = banks.front().Size;
  if (range.Given) {
    address = range.Address;
    length = range.Length;
    const bool inside = std::any_of(banks.begin(), banks.end(), [&](const FlashBank& bank) {
      return address >= bank.Base && address - bank.Base < bank.Size &&
             length <= bank.Size - (address - bank.Base);
    });
    if (!inside) {
      DebugPrintf(1, "Read-back range 0x%08lX..0x%08lX lies outside the flash of LPC%s (",
                  static_cast<unsigned long>(address),
                  static_cast<unsigned long>(address + length - 1), part.Product);
      PrintBanks(banks);
      DebugPrintf(1, "); nothing was read.\n");
      return Result::Failure(Reason::OutsidePartFlash);
    }
  }
  const std::uint64_t overlay = BootRomMappedBytes(part.Variant);
  contents.Address = address;
  contents.Bytes.assign(static_cast<std::size_t>(length), kErasedByte);
  contents.UnreadBytes = address < overlay ? std::min(overlay - address, length) : 0;
  ProgressLine progress("Reading", length - contents.UnreadBytes);
  DebugPrintf(2, "Reading %lu bytes from 0x%08lX ", static_cast<unsigned long>(length),
              static_cast<unsigned long>(address));
  const Result result = ReadMemory(
      port, answer, part.Variant, address + contents.UnreadBytes,
      std::span(contents.Bytes).subspan(static_cast<std::size_t>(contents.UnreadBytes)), &progress);
  DebugPrintf(2, "\n");
  if (!result.Failed()) progress.Finish();
  return result;
}

void ReportUnreadBytes(const FlashContents& contents, const char* what_the_file_holds) {
  if (contents.UnreadBytes == 0) {
    return;
  }
  DebugPrintf(1,
              "Not read: 0x%08lX..0x%08lX (%lu bytes), where the boot ROM lies over the flash "
              "in ISP mode; %s\n",
              static_cast<unsigned long>(contents.Address),
              static_cast<unsigned long>(contents.Address + contents.UnreadBytes - 1),
              static_cast<unsigned long>(contents.UnreadBytes), what_the_file_holds);
}

}  // namespace korvane
