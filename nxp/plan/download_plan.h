// The whole NXP download, worked out before the first byte goes to the part:
// where the image lies (flash or RAM), the vector checksum that makes the
// code valid, what is erased first, the sectors and blocks in the order they
// travel through the boot ROM's RAM buffer, and how the new code is started.
// Everything that can refuse a download before anything is erased refuses it
// here; carrying the plan out (nxp/operations/download_executor) decides
// nothing the plan could have decided. Nothing here touches a port or prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plan_note.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"
#include "nxp/plan/compare_range.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/lpc_part_table.h"
#include "nxp/plan/sector_plan.h"

namespace korvane {

// What is erased before the sector transfer begins.
enum class FirstErase {
  None,        // each sector is erased as its turn comes
  Wipe,        // "-wipe": sectors 0 to WipeLastSector of each of WipeBanks at once
  SectorZero,  // sector 0 first, so that no valid checksum survives an interruption
};

// What a signal that ends the run after the first erase leaves behind.
enum class InterruptedLeaves {
  NoValidCode,        // sector 0 was erased: the part boots nothing
  IncompleteSectors,  // only the image's own sectors are incomplete
};

// How the new code is started once every block is in place.
enum class Launch {
  Go,            // the go command at StartAddress
  NotStarted,    // -donotstart
  LeftForReset,  // the image leaves sector 0 alone and names no start address
  ResetStarts,   // a two-bank part without a start address: a reset boots bank A
  // A flash image whose entry lies off a word boundary, where the go command
  // cannot start it: a reset starts the code (the run resets the target
  // where its reset lines are wired).
  ResetForEntry,
  // A RAM image whose entry lies off a word boundary: neither the go
  // command nor a reset (which boots flash) starts it.
  EntryUnreachable,
  // A flash entry below 0x200 on the Cortex-M families, under the boot
  // ROM's overlay, where a ROM may refuse the go command or take it without
  // running the code: a reset starts it where the reset lines are wired,
  // else the go command, and a refused one leaves the code for a reset.
  GoOrReset,
};

// One block as it travels: written to RAM, then (a flash image) copied to
// flash and, with verification, compared.
struct BlockStep {
  BlockPlan Block;
  std::uint64_t WriteAddress = 0;  // where the write command puts it
  // Bytes the write command announces: the whole copy block, 0xFF past the
  // image, so that no bytes an earlier block left in RAM reach the flash.
  std::uint64_t WriteLength = 0;
  bool Copy = false;  // a flash image: copied to FlashAddress
  std::uint64_t FlashAddress = 0;
  std::optional<CompareRange> Compare;  // what the compare after the copy checks
};

struct SectorStep {
  // The bank the sector belongs to: named in prepare and erase on two-bank
  // parts; bank B's blocks come from the plan's BankB image.
  FlashBank Bank{};
  std::uint32_t Sector = 0;
  bool Prepare = false;    // prepared before its blocks (a flash image)
  bool Erase = false;      // erased before its blocks
  bool AllErased = false;  // nothing but 0xFF: prepared and erased, nothing written
  std::vector<BlockStep> Blocks;
};

struct DownloadPlan {
  LpcPartEntry Part{};  // the row of the part table
  // The image as it is sent: placed, padded to the vector table, checksum
  // patched. On a two-bank part the part of it in bank A (empty when the
  // image holds bank B alone).
  Image Target;
  // On a two-bank part, the part of the image in bank B at 0x1B000000
  // (Length 0: none), its own vector checksum patched where it writes its
  // sector 0.
  Image BankB;
  bool DetectOnly = false;  // the part is identified; nothing else happens
  bool RamResident = false;
  // Of a RAM image: the leading bytes below the transfer buffer, in the boot
  // ROM's own RAM; they hold no data and are not sent.
  std::uint64_t RamSkip = 0;
  bool WritesSectorZero = false;  // the flash image supplies bytes of sector 0
  // Sector 0, with the checksum that makes the code valid, is written last.
  bool SectorZeroLast = false;
  bool Stream = false;   // echo off, a write's groups back to back
  bool RawData = false;  // LPC8xx: binary data, so no software flow control
  bool Verify = false;   // compare every copy
  FirstErase Erase = FirstErase::None;
  std::uint32_t WipeLastSector = 0;
  std::vector<FlashBank> WipeBanks;  // every bank of the part, A first
  InterruptedLeaves Interrupted = InterruptedLeaves::IncompleteSectors;
  std::vector<SectorStep> Sectors;   // in the order they are written
  std::uint32_t TransferBuffer = 0;  // RAM address of the copy blocks
  std::uint64_t TotalWriteBytes = 0;
  // Two-bank parts are set to boot from bank A, whatever the image holds in
  // bank B (the second core's code, typically): bank A is where the reset
  // vector of a download's own code lies. A RAM image leaves the boot bank
  // alone, and so do parts with one bank (flashless parts have no such
  // command).
  bool SetBootBankA = false;
  Launch Start = Launch::Go;
  // The image's entry; what the go command takes (LPC8xx flash images: 0,
  // the ROM then starts the code through the vector table).
  std::uint64_t StartAddress = 0;
};

// The go command takes a word-aligned address: a Thumb entry (bit 0 set)
// is sent with bit 0 cleared, so its halfword must start a word.
[[nodiscard]] constexpr bool GoTakesAddress(std::uint64_t address) {
  return (address & ~std::uint64_t{1}) % 4 == 0;
}

// The plan leaves the new code for a reset of the target to start, which
// the run does after the download where the reset line is wired.
[[nodiscard]] constexpr bool ResetStartsCode(const DownloadPlan& plan) {
  return plan.Start == Launch::ResetForEntry;
}

// A plan, or the refusal of the download with nothing sent.
struct PlannedDownload {
  std::vector<PlanNote> Notes;  // printed in order before anything else happens
  Result Refusal;               // failed: the download is refused
  DownloadPlan Plan;            // valid when the refusal is a success
};

// Plans the download of `image` into `part` (a row of the part table). With
// options.DetectOnly only the placement of a RAM image is checked. An image
// with a second region (Image::MoreRegions) is taken on a two-bank part
// when that region is bank B, and refused elsewhere.
PlannedDownload PlanDownload(const LpcPartEntry& part, const Image& image,
                             const DownloadOptions& options);

// The image as a download would write it, without the rest of the plan:
// placed at the flash base when it names no address, checksum patched where
// it writes sector 0 and its files supply the whole vector table (for
// -verifyonly, which compares a read-back file too). Notes as PlanDownload's.
struct PreparedImage {
  std::vector<PlanNote> Notes;
  Result Refusal;
  Image Target;
  bool WritesSectorZero = false;
  bool ChecksumPatched = false;
  // On a two-bank part, the part of the image in bank B (Length 0: none),
  // its checksum patched where it writes its sector 0 with its whole vector
  // table.
  Image BankB;
  bool BankBChecksumPatched = false;
};
PreparedImage PrepareFlashImage(const LpcPartEntry& part, const Image& image);

// The plan in words, one line a step, for the traces at level 3.
std::vector<std::string> DescribePlan(const DownloadPlan& plan);

}  // namespace korvane
