/*
 * Carries out a DownloadPlan on the boot ROM. CarryOutDownload prints the plan at level 3 and
 * returns early for detect-only. It then starts streaming or turns off software flow control as
 * planned, records the image in the run facts and hands the sector loop to Transfer. Transfer does
 * the first erase, then each SectorStep's prepare, erase and blocks. Each block is a write command
 * and its data; a copy block adds a second prepare, a copy and an optional compare. The first
 * refused command returns with the boot ROM's code; otherwise a RAM image may be read back and
 * StartNewCode ends the run.
 */
#include "nxp/operations/download_executor.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/isp/raw_transfer.h"
#include "nxp/isp/stream_mode.h"
#include "nxp/isp/uu_stream.h"
#include "nxp/isp/uu_transfer.h"
#include "nxp/operations/lpc_launch.h"
#include "nxp/operations/ram_verify.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

// Used when the plan says an interruption leaves no valid code; the next notice is used for every
// other plan.
constexpr const char* kNoValidCodeNotice =
    "Download interrupted: the part holds no valid code until the next download.\n";
constexpr const char* kSectorsIncompleteNotice =
    "Download interrupted: the image's sectors are incomplete until the next download "
    "(the other sectors are as they were).\n";

// Under CRP1 the LPC11xx/13xx boot ROM refuses writes below 0x10000300
// (CODE_READ_PROTECTION_ENABLED). A part whose own buffer lies there
// (LPC1110) cannot be programmed so; after a refused write that says 19
// this prints why, at level 1. Nothing for other parts or answers.
void ExplainRefusedLowBufferWrite(Output& out, const LpcPartEntry& part, const char* answer) {
  constexpr std::uint32_t kCrp1WriteFloor = 0x10000300;
  // A zero TransferBuffer, or one at or above the floor, prints nothing.
  if (part.TransferBuffer == 0 || part.TransferBuffer >= kCrp1WriteFloor) {
    return;
  }
  // The code is on the line after the echoed command: the text after the first newline must start
  // with "19" and not go on with a digit, so "19\r\n" matches while "190" or "1" do not.
  const char* line_end = std::strchr(answer, '\n');
  if (line_end == nullptr || std::strncmp(line_end + 1, "19", 2) != 0 ||
      (line_end[3] >= '0' && line_end[3] <= '9')) {
    return;
  }
  out.Printf(1,
              "LPC%s takes its blocks at 0x%08lX, below 0x%08lX, where the boot ROM refuses "
              "writes under code read protection CRP1.\n",
              part.Product, static_cast<unsigned long>(part.TransferBuffer),
              static_cast<unsigned long>(kCrp1WriteFloor));
}

// "Sector", or "Bank B sector" for a sector of the second bank.
const char* SectorWord(const SectorStep& sector) {
  // Any nonzero bank number is treated as the second bank.
  return sector.Bank.Number != 0 ? "Bank B sector" : "Sector";
}

// The run from the first erase to the last write: what an interruption
// leaves behind is said should a signal end it.
class Transfer {
 public:
  // Holds references only, so the plan and the download must outlive it; copying is deleted, so
  // notice_ cannot be duplicated.
  Transfer(const DownloadPlan& plan, LpcDownload& download)
      : plan_(plan), download_(download), out_(download.Link.Port.Out()) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The progress line is made only after the first erase succeeds, sized by TotalWriteBytes;
  // Finish is reached only when every sector succeeds.
  Result Run() {
    if (const Result erased = FirstErase(); erased.Failed()) {
      return erased;
    }
    ProgressLine progress(out_, download_.Link.Port.System(),
                          plan_.Verify ? "Writing and verifying" : "Writing",
                          plan_.TotalWriteBytes);
    for (const SectorStep& sector : plan_.Sectors) {
      if (const Result written = WriteSector(sector, progress); written.Failed()) {
        return written;
      }
    }
    progress.Finish();
    return Result::Success();
  }

 private:
  // Before the first erase: from here on an interruption leaves something
  // the user must hear about.
  void NoteFirstErase() {
    // Emplaced once: later per-sector erases keep the notice chosen first.
    if (!notice_) {
      notice_.emplace(plan_.Interrupted == InterruptedLeaves::NoValidCode
                          ? kNoValidCodeNotice
                          : kSectorsIncompleteNotice);
    }
  }

  // True only when SendAndVerify accepts the answer; that answer stays in Link.Answer for Refused
  // to read.
  bool Acknowledged(const std::string& command) {
    return SendAndVerify(download_.Link, command.c_str());
  }

  // After the caller's own message: the boot ROM's result code, printed.
  Result Refused(Step step) {
    // Must follow a failed Acknowledged, whose answer it reports.
    return Result::Refused(step, GetAndReportErrorNumber(out_, download_.Link.Answer.data()));
  }

  // Prepare must be acknowledged before the erase is sent; erasing 0 to 15 records 16 sectors.
  Result PrepareAndEraseBank(const FlashBank& bank, std::uint32_t first, std::uint32_t last) {
    const LpcPartEntry& part = plan_.Part;
    if (!Acknowledged(SectorCommand('P', part, first, last, bank))) {
      out_.Printf(1, "Wrong answer on Prepare-Command\n");
      return Refused(Step::Prepare);
    }
    if (!Acknowledged(SectorCommand('E', part, first, last, bank))) {
      out_.Printf(1, "Wrong answer on Erase-Command\n");
      return Refused(Step::Erase);
    }
    download_.Facts.NoteSectorsErased(last - first + 1);
    return Result::Success();
  }

  Result FirstErase() {
    // Every FirstErase value returns inside the switch; the return after it is reached only for a
    // value outside them.
    switch (plan_.Erase) {
      case FirstErase::None:
        return Result::Success();
      case FirstErase::Wipe: {
        out_.Printf(2, "Wiping Device. ");
        // The notice is taken before the prepare, so an interruption during any bank's prepare or
        // erase already reports it.
        NoteFirstErase();
        // Every bank of a two-bank part, each named in its commands.
        for (const FlashBank& bank : plan_.WipeBanks) {
          if (const Result erased = PrepareAndEraseBank(bank, 0, plan_.WipeLastSector);
              erased.Failed()) {
            return erased;
          }
        }
        out_.Printf(2, "OK \n");
        return Result::Success();
      }
      case FirstErase::SectorZero: {
        out_.Printf(2, "Erasing sector 0 first, to invalidate checksum. ");
        NoteFirstErase();
        // The default bank, sector 0 only.
        if (const Result erased = PrepareAndEraseBank(FlashBank{}, 0, 0); erased.Failed()) {
          return erased;
        }
        out_.Printf(2, "OK \n");
        return Result::Success();
      }
    }
    return Result::Success();
  }

  Result SendData(const SectorStep& sector, const BlockStep& block) {
    IspLink& link = download_.Link;
    // Blocks of a second-bank sector take their bytes from BankB, all others from Target, starting
    // at the block's ImageOffset.
    const Image& image = sector.Bank.Number != 0 ? plan_.BankB : plan_.Target;
    // RawData takes precedence over Stream; otherwise blocks go UU-encoded, with Stream also
    // passing the write address.
    if (plan_.RawData) {
      return SendRawBlock(link, image, block.Block.ImageOffset, block.WriteLength);
    }
    if (plan_.Stream) {
      return StreamUuBlock(link, image, block.Block.ImageOffset, block.WriteLength,
                           block.WriteAddress);
    }
    return SendUuEncodedBlock(link, image, block.Block.ImageOffset, block.WriteLength);
  }

  Result WriteBlock(const SectorStep& sector, const BlockStep& block) {
    const LpcPartEntry& part = plan_.Part;
    // On a refused write, only a copy block gets the low-buffer explanation before the code is
    // reported.
    if (!Acknowledged(WriteCommand(block.WriteAddress, block.WriteLength))) {
      out_.Printf(1, "Wrong answer on Write-Command\n");
      if (block.Copy) {
        ExplainRefusedLowBufferWrite(out_, part, download_.Link.Answer.data());
      }
      return Refused(Step::Write);
    }
    out_.Printf(2, ".");
    // A failed send or a block written without a copy ends here; only copy blocks go on to
    // prepare, copy and compare.
    if (const Result sent = SendData(sector, block); sent.Failed() || !block.Copy) {
      return sent;
    }
    // A successful copy protects the sector again: prepare it once more.
    if (!Acknowledged(SectorCommand('P', part, sector.Sector, sector.Sector, sector.Bank))) {
      out_.Printf(1, "Wrong answer on Prepare-Command (2) (%s %ld)\n", SectorWord(sector),
                  Decimal(sector.Sector));
      return Refused(Step::PrepareCopy);
    }
    // Copies CopySize bytes from the RAM at WriteAddress to FlashAddress; a refused copy and a
    // refused compare both report CopyCompare.
    if (!Acknowledged(CopyCommand(block.FlashAddress, block.WriteAddress, block.Block.CopySize))) {
      out_.Printf(1, "Wrong answer on Copy-Command\n");
      return Refused(Step::CopyCompare);
    }
    if (block.Compare &&
        !Acknowledged(CompareCommand(block.Compare->FlashAddress, block.Compare->RamAddress,
                                     block.Compare->Size))) {
      out_.Printf(1, "Wrong answer on Compare-Command\n");
      return Refused(Step::CopyCompare);
    }
    return Result::Success();
  }

  Result WriteSector(const SectorStep& sector, ProgressLine& progress) {
    const LpcPartEntry& part = plan_.Part;
    out_.Printf(2, "%s %ld: ", SectorWord(sector), Decimal(sector.Sector));
    // Prepare and erase per sector are both optional in the plan; each success prints a dot.
    if (sector.Prepare) {
      if (!Acknowledged(SectorCommand('P', part, sector.Sector, sector.Sector, sector.Bank))) {
        out_.Printf(1, "Wrong answer on Prepare-Command (1) (%s %ld)\n", SectorWord(sector),
                    Decimal(sector.Sector));
        return Refused(Step::Prepare);
      }
      out_.Printf(2, ".");
    }
    if (sector.Erase) {
      NoteFirstErase();
      if (!Acknowledged(SectorCommand('E', part, sector.Sector, sector.Sector, sector.Bank))) {
        out_.Printf(1, "Wrong answer on Erase-Command (%s %ld)\n", SectorWord(sector),
                    Decimal(sector.Sector));
        return Refused(Step::Erase);
      }
      download_.Facts.NoteSectorsErased(1);
      out_.Printf(2, ".");
    }
    // Only prints; the block loop below still runs over whatever Blocks holds.
    if (sector.AllErased) {
      out_.Printf(2, "Whole sector contents is 0xFFs, skipping programming.");
    }
    for (std::size_t index = 0; index < sector.Blocks.size(); ++index) {
      if (index != 0) {
        out_.Printf(2, "|");
      }
      if (const Result written = WriteBlock(sector, sector.Blocks[index]); written.Failed()) {
        return written;
      }
      // Counted only after the block succeeds: the facts record Block.Length, while the progress
      // advances by Block.WriteLength.
      download_.Facts.NoteBytesWritten(sector.Blocks[index].Block.Length);
      progress.Advance(sector.Blocks[index].Block.WriteLength);
    }
    out_.Printf(2, "\n");
    return Result::Success();
  }

  const DownloadPlan& plan_;
  LpcDownload& download_;
  Output& out_;
  // Held from the first erase until every sector is written.
  std::optional<InterruptNotice> notice_;
};

}  // namespace

Result CarryOutDownload(const DownloadPlan& plan, LpcDownload& download) {
  Output& out = download.Link.Port.Out();
  // The plan's description is built only at level 3 or above.
  if (out.Level() >= 3) {
    for (const std::string& line : DescribePlan(plan)) {
      out.Printf(3, "%s\n", line.c_str());
    }
  }
  // Detect-only returns before any change to the port or the flash.
  if (plan.DetectOnly) {
    return Result::Success();
  }
  if (plan.Stream) {
    if (const Result streaming = StartStreaming(download.Link, plan.Part.Variant);
        streaming.Failed()) {
      return streaming;
    }
  }
  if (plan.RawData) {
    // LPC8xx data travels as raw bytes, which may be XON or XOFF.
    out.Printf(3, "Switch off XON/XOFF !!!\n");
    // A failure here is reported as PortSettings, not as a boot ROM refusal.
    if (download.Link.Port.SetSoftwareFlowControl(false).Failed()) {
      return Result::Failure(Reason::PortSettings);
    }
  }
  if (plan.SectorZeroLast) {
    out.Printf(2,
                "Will start programming at Sector 1 if possible, and conclude with Sector 0 to "
                "ensure that checksum is written last.\n");
  }
  // Recorded before the transfer, so the facts hold the image even if the transfer fails.
  download.Facts.NoteImageWritten(
      plan.Target.Offset,
      std::span(plan.Target.Bytes.data(), static_cast<std::size_t>(plan.Target.Length)));
  {
    // The block ends the Transfer, and its notice_ with it, before the RAM read-back and the start
    // of the new code.
    Transfer transfer(plan, download);
    if (const Result transferred = transfer.Run(); transferred.Failed()) {
      return transferred;
    }
  }
  // A RAM image has no compare after a copy: it is read back instead.
  if (plan.RamResident && plan.Verify) {
    bool verified = false;
    // Only a failed check stops the run here.
    if (const Result checked = VerifyRamImage(plan, download, verified); checked.Failed()) {
      return checked;
    }
  }
  // Every sector is written: an interruption from here on leaves the new code.
  return StartNewCode(plan, download);
}

}  // namespace korvane
