// The command lines of the LPC boot ROM's UART ISP handler that the download
// sends, as they go on the wire (LPC user manuals, ISP chapter, "ISP
// commands"). Addresses and counts are decimal.
#pragma once

#include <cstdint>
#include <string>

#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// LPC18xx and LPC43xx name the flash bank as a third argument of prepare
// and erase; the download uses bank A (0) only.
bool NamesFlashBank(ChipVariant variant);

// A sector number, address or count as "%ld" prints it in commands and
// messages.
constexpr long Decimal(std::uint64_t value) { return static_cast<long>(value); }

std::string PrepareCommand(ChipVariant variant, std::uint64_t first_sector,
                           std::uint64_t last_sector);
std::string EraseCommand(ChipVariant variant, std::uint64_t first_sector,
                         std::uint64_t last_sector);
std::string WriteCommand(std::uint64_t ram_address, std::uint64_t count);
std::string CopyCommand(std::uint64_t flash_address, std::uint64_t ram_address,
                        std::uint64_t count);
std::string CompareCommand(std::uint64_t flash_address, std::uint64_t ram_address,
                           std::uint64_t count);

// The go command: ARM mode at the entry address on LPC2xxx, Thumb mode at the
// even address elsewhere, and always address 0 on LPC8xx.
std::string GoCommand(ChipVariant variant, std::uint64_t start_address);

// What the boot ROM answers to GoCommand before it jumps: the echo, already
// with one LF as its line end, and the result code 0.
std::string GoAnswer(ChipVariant variant, std::uint64_t start_address);

}  // namespace korvane
