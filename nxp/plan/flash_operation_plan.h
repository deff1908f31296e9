// The flash operations that stand alone (read back, verify only, erase only,
// blank check), worked out before anything is sent, like a download: which
// banks, sectors and addresses, in which order, and every refusal that can be
// known from the part and the command line. Nothing here touches a port or
// prints; the notes are printed by whoever carries the plan out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"
#include "nxp/plan/download_plan.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// "-readback": the range read with the read-memory command, except what the
// boot ROM covers at address 0.
struct ReadBackPlan {
  std::uint64_t Address = 0;
  std::uint64_t Length = 0;
  std::uint64_t UnreadBytes = 0;  // at the range's start, under the boot ROM
};

// "-verifyonly": the image as a download would write it, and the flash read
// to compare it with; on a two-bank part with data in bank B, bank B's
// part of the image is one more such plan in BankB.
struct VerifyPlan {
  Image Target;
  bool Empty = false;  // no file byte at all: nothing to read or compare
  std::uint64_t First = 0;  // address of the first file byte
  std::uint64_t End = 0;    // one past the last
  std::uint64_t ReadBegin = 0;
  std::uint64_t ReadEnd = 0;
  std::uint64_t Overlay = 0;  // bytes from address 0 the boot ROM lies over
  bool ChecksumWritten = false;
  std::optional<std::size_t> ChecksumSlot;
  // The image offset holds a byte the download writes: a file byte, or the
  // vector checksum written with sector 0.
  bool Compares(std::uint64_t offset) const;
  std::vector<VerifyPlan> BankB;  // at most one, with no BankB of its own
};

// One sector of one bank; `ReadFrom` non-zero: checked by reading from that
// offset (LPC2xxx sector 0, which the blank check would see under the boot
// ROM's vectors).
struct SectorCheck {
  std::size_t Bank = 0;  // index into the plan's banks
  std::uint32_t Sector = 0;
  std::uint64_t ReadFrom = 0;
};

// "-eraseonly" and "-blankcheck": every sector of every bank.
struct SectorsPlan {
  std::vector<FlashBank> Banks;
  std::uint32_t SectorsPerBank = 0;
  std::vector<SectorCheck> Checks;  // in the order they are checked
};

template <typename OperationPlan>
struct PlannedOperation {
  std::vector<PlanNote> Notes;  // printed in order before anything else happens
  Result Refusal;
  OperationPlan Plan;
};

PlannedOperation<ReadBackPlan> PlanReadBack(const LpcPartEntry& part, const ReadRange& range);
PlannedOperation<VerifyPlan> PlanVerify(const LpcPartEntry& part, const Image& image);
// The erase of every bank at once, then a blank check of each sector, sector
// 0 last in each bank: on LPC2xxx it is read rather than blank-checked, and
// the blank check is what tells of code read protection.
PlannedOperation<SectorsPlan> PlanEraseOnly(const LpcPartEntry& part);
PlannedOperation<SectorsPlan> PlanBlankCheck(const LpcPartEntry& part);

}  // namespace korvane
