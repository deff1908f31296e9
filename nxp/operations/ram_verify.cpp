/*
 * Reads back each non-empty block of a RAM image and compares it with the image bytes. If a
 * streamed write had turned the echo off, it is turned back on first. Each read is rounded up to
 * whole words but kept within what the write command covered. A block that cannot be read that
 * way, or a read the boot ROM refuses with a result code, ends as a success with `verified` false
 * and a not-verified note in the facts. Any other read failure is returned, and a mismatch fails
 * as a refused compare.
 */
#include "nxp/operations/ram_verify.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/debug_output.h"
#include "base/exit_status_table.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/isp/read_memory.h"

namespace korvane {

Result VerifyRamImage(const DownloadPlan& plan, LpcDownload& download, bool& verified) {
  Output& out = download.Link.Port.Out();
  // Every early return leaves this false; only the end of the loop, with every block matching,
  // sets it true.
  verified = false;
  const Image& image = plan.Target;
  // The read-memory exchange is read with the echo on: a streamed write
  // turned it off.
  if (download.Link.EchoOff) {
    if (!SendAndVerify(download.Link, "A 1\r\n")) {
      out.Printf(1, "Wrong answer on Echo-Command (A 1)\n");
      return Result::Refused(Step::EchoOff, GetAndReportErrorNumber(out, download.Link.Answer.data()));
    }
    download.Link.EchoOff = false;
  }
  for (const SectorStep& sector : plan.Sectors) {
    for (const BlockStep& block : sector.Blocks) {
      const std::uint64_t length = block.Block.Length;
      if (length == 0) {
        continue;
      }
      // Whole words, within what the write command covered.
      const std::uint64_t words = (length + 3) & ~std::uint64_t{3};
      // Example: a 10-byte block rounds up to 12; with a WriteLength of 14 the cap is 12, so 12
      // bytes are read, but with a WriteLength of 10 the cap is 8, which is less than 10, so the
      // block is not verified.
      const std::uint64_t read_length =
          std::min<std::uint64_t>(words, block.WriteLength & ~std::uint64_t{3});
      // A block that would run past the end of the image's bytes is treated the same way as one
      // that cannot be read in whole words.
      if (read_length < length || block.Block.ImageOffset + length > image.Bytes.size()) {
        out.Printf(1, "RAM image not verified: a block cannot be read back in whole words.\n");
        download.Facts.NoteNotVerified();
        return Result::Success();
      }
      std::vector<std::uint8_t> ram(static_cast<std::size_t>(read_length));
      const Result read = ReadMemory(download.Link, plan.Part.Variant, block.WriteAddress, ram);
      // Only a refusal of the read step that carries a real boot ROM result code is taken as the
      // boot ROM refusing; a refusal without a code, or any other failure, is returned below as
      // the run's failure.
      if (read.Failed() && read.Is(Reason::CommandRefused) && read.At() == Step::Read &&
          read.Code() != kNoResultCode) {
        out.Printf(1, "RAM image not verified: the boot ROM refuses to read it back.\n");
        download.Facts.NoteNotVerified();
        return Result::Success();
      }
      if (read.Failed()) {
        return read;
      }
      const auto expected =
          std::span(image.Bytes).subspan(static_cast<std::size_t>(block.Block.ImageOffset),
                                         static_cast<std::size_t>(length));
      // Only the block's own `length` bytes are compared, so padding read up to the word boundary
      // is ignored; a difference at index 5 of a block written at 0x10000200 is reported at
      // 0x10000205.
      const auto differs = std::mismatch(expected.begin(), expected.end(), ram.begin());
      if (differs.first != expected.end()) {
        const auto offset = static_cast<std::uint64_t>(differs.first - expected.begin());
        out.Printf(1, "RAM differs from the image at 0x%08lX.\n",
                    static_cast<unsigned long>(block.WriteAddress + offset));
        return Result::Refused(Step::CopyCompare, BootRomCodeNamed("COMPARE_ERROR"));
      }
    }
  }
  verified = true;
  return Result::Success();
}

}  // namespace korvane
