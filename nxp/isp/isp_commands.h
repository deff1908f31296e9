// The command lines of the LPC boot ROM's UART ISP handler that the download
// sends, as they go on the wire (LPC user manuals, ISP chapter, "ISP
// commands"). Addresses and counts are decimal.
#pragma once

#include <cstdint>
#include <string>

#include "nxp/plan/flash_banks.h"
#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// A sector number, address or count as "%ld" prints it in commands and
// messages.
constexpr long Decimal(std::uint64_t value) { return static_cast<long>(value); }

// The download's prepare and erase name bank A (0) on the two-bank parts.
std::string PrepareCommand(ChipVariant variant, std::uint64_t first_sector,
                           std::uint64_t last_sector);
std::string EraseCommand(ChipVariant variant, std::uint64_t first_sector,
                         std::uint64_t last_sector);
// "P s e", "E s e" and "I s e" for sectors of `bank`, with the bank behind
// on two-bank parts.
std::string SectorCommand(char letter, const LpcPartEntry& part, std::uint32_t first,
                          std::uint32_t last, const FlashBank& bank);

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
