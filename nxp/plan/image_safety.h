// The checks that keep a flash image from leaving a part it cannot leave
// again by itself: a code read protection word that shuts the boot ROM's
// ISP out for good, and a sector 0 written without the whole vector table
// (the part would boot nothing and, its vectors erased, not fall back into
// ISP by itself either). Both look only at what the input files supplied.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/plan_note.h"
#include "base/result.h"
#include "image/image.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// The values of the code read protection word that mean something to the
// boot ROM (UM10360 §32.6, UM10800 §25.5.3.1); any other value is none.
enum class CrpLevel {
  None,
  Crp1,   // 0x12345678
  Crp2,   // 0x87654321
  Crp3,   // 0x43218765: ISP entry disabled for good
  NoIsp,  // 0x4E697370: the ISP entry pin is no longer sampled
};

[[nodiscard]] CrpLevel CrpLevelOf(std::uint32_t word);

// Where the part reads the code read protection word of the flash bank at
// `bank_base` (the flash base on one-bank parts): 0x2FC on the Cortex-M
// families, 0x1FC on LPC2xxx, 0x2FC of each bank on LPC18xx/43xx; nothing
// on a part without flash.
[[nodiscard]] std::optional<std::uint64_t> CrpWordAddress(const LpcPartEntry& part,
                                                          std::uint64_t bank_base);

// A flash image at the base of a bank (`bank_base`) whose code read protection word
// holds CRP3 or NO_ISP is refused (Reason::IspLockImage) unless
// `allow_isp_lock`; with it, and for CRP1/CRP2, a warning says what the
// part refuses after the next reset. Other images pass without a note.
[[nodiscard]] Result CheckProtectionWord(const LpcPartEntry& part, const Image& image,
                                         std::uint64_t bank_base, bool allow_isp_lock,
                                         std::vector<PlanNote>& notes);

// The image's files supply every byte of the vector table (the first 32
// bytes of the bank at `bank_base`) but, perhaps, the checksum word, which
// the download writes.
[[nodiscard]] bool SuppliesVectorTable(const LpcPartEntry& part, const Image& image,
                                       std::uint64_t bank_base);

// The image supplies the vector table, and every byte of it but the
// checksum word is 0xFF (erased flash, or a raw read-back of the part).
[[nodiscard]] bool HoldsErasedVectorTable(const LpcPartEntry& part, const Image& image,
                                          std::uint64_t bank_base);

// A flash image at the base of a bank (`bank_base`) that holds file bytes in sector 0
// but not the whole vector table is refused (Reason::UnbootableImage): the
// checksum that makes code valid would be computed over bytes no file
// supplied. The message names a read-back file (nothing below the boot
// ROM's overlay), which cannot restore the bytes the boot ROM hides.
// An image whose vector table is erased is refused as well
// (Reason::UnbootableImage): seven words of 0xFFFFFFFF get a checksum that
// makes them valid user code, and the part boots into 0xFFFFFFFF. The
// message names a raw read-back as the likely source.
[[nodiscard]] Result CheckVectorTable(const LpcPartEntry& part, const Image& image,
                                      std::uint64_t bank_base, std::vector<PlanNote>& notes);

}  // namespace korvane
