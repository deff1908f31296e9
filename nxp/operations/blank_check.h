// The blank check of flash sectors: "I s e" answers CMD_SUCCESS for erased
// sectors and SECTOR_NOT_BLANK with the offset and the word of the first
// programmed word. On LPC2xxx the check of sector 0 always fails (it sees
// the boot ROM's vectors mapped over the first 64 bytes), so that sector is
// read from byte 64 on instead. The Cortex-M manuals repeat that sentence
// and NXP calls it a typo there; when a Cortex-M part's check of sector 0
// does stop under the boot ROM (the first 512 bytes), the sector is read
// from byte 512 on, and those bytes are reported unchecked.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/flash_operation_plan.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/serial_port.h"

namespace korvane {

struct SectorBlankness {
  bool Blank = true;
  std::uint64_t Offset = 0;  // of the first programmed word, from the sector's start
  std::uint32_t Word = 0;
  // Bytes at the sector's start that could not be checked (sector 0, under
  // the boot ROM).
  std::uint64_t Unchecked = 0;
};

// Whether a blank check refused under code read protection is reported
// like any refusal, or left to the caller to explain.
enum class ReadProtectionRefusal { Report, LeaveToCaller };

// Fills `blankness`, or fails with a refused command.
// `check` says how: by the blank-check command, or by reading past what the
// boot ROM covers.
Result CheckSectorBlank(IspLink& link, const LpcPartEntry& part,
                        const FlashBank& bank, const SectorCheck& check, SectorBlankness& blankness,
                        ReadProtectionRefusal refusal = ReadProtectionRefusal::Report);

// The sector as messages name it: "Sector 3 (0x00003000, 4 KiB)", with the
// bank ("Bank B sector 3") on two-bank parts.
std::string SectorName(const LpcPartEntry& part, const FlashBank& bank, std::uint32_t sector);

// "-blankcheck": every planned sector, one line each. Success when all are
// blank, NotBlank when one is not, or a refused command.
Result ReportBlankSectors(IspLink& link, const LpcPartEntry& part,
                          const SectorsPlan& plan);

}  // namespace korvane
