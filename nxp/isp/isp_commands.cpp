/*
 * Builds the ISP command lines as text. Each argument is printed as a signed decimal through
 * Decimal, and commands for a variant that NamesFlashBank accepts get a bank number behind the
 * sector range. GoFormOf decides the go command's address and mode once, so that GoCommand and
 * GoAnswer, which gives the echo and code expected back, agree.
 */
#include "nxp/isp/isp_commands.h"

#include <cstdio>

namespace korvane {

namespace {

// Every argument of these commands fits a line of 64 characters. The
// formats are the literals below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Arguments>
std::string Format(const char* format, Arguments... arguments) {
  char line[64];
  // snprintf cuts a longer result to 63 characters and always ends it with a NUL.
  std::snprintf(line, sizeof line, format, arguments...);
  return line;
}
#pragma GCC diagnostic pop

struct GoForm {
  std::uint64_t address;
  char mode;
};

GoForm GoFormOf(ChipVariant variant, std::uint64_t start_address) {
  switch (variant) {
    case ChipVariant::Lpc2xxx:
      // An odd entry address is Thumb code (ARM interworking sets bit 0);
      // the boot ROM refuses it in ARM mode.
      if ((start_address & 1) != 0) {
        // Example: 0x101 goes out as "G 256 T\r\n"; an even 0x100 as "G 256 A\r\n".
        return {start_address & ~std::uint64_t{1}, 'T'};
      }
      return {start_address, 'A'};
    default:
      // A Thumb entry address carries bit 0; the go command wants it even.
      return {start_address & ~std::uint64_t{1}, 'T'};
  }
}

}  // namespace

std::string PrepareCommand(ChipVariant variant, std::uint64_t first_sector,
                           std::uint64_t last_sector) {
  // On a two-bank part, sectors 0 to 3 give "P 0 3 0\r\n", elsewhere "P 0 3\r\n".
  return Format(NamesFlashBank(variant) ? "P %ld %ld 0\r\n" : "P %ld %ld\r\n",
                Decimal(first_sector), Decimal(last_sector));
}

std::string EraseCommand(ChipVariant variant, std::uint64_t first_sector,
                         std::uint64_t last_sector) {
  return Format(NamesFlashBank(variant) ? "E %ld %ld 0\r\n" : "E %ld %ld\r\n",
                Decimal(first_sector), Decimal(last_sector));
}

std::string SectorCommand(char letter, const LpcPartEntry& part, std::uint32_t first,
                          std::uint32_t last, const FlashBank& bank) {
  char text[48];
  if (NamesFlashBank(part.Variant)) {
    // The bank is the one passed in, e.g. letter 'I' for sectors 2 to 5 of bank 1 gives "I 2 5
    // 1\r\n".
    std::snprintf(text, sizeof text, "%c %u %u %u\r\n", letter, first, last, bank.Number);
  } else {
    std::snprintf(text, sizeof text, "%c %u %u\r\n", letter, first, last);
  }
  return text;
}

std::string WriteCommand(std::uint64_t ram_address, std::uint64_t count) {
  return Format("W %ld %ld\r\n", Decimal(ram_address), Decimal(count));
}

std::string CopyCommand(std::uint64_t flash_address, std::uint64_t ram_address,
                        std::uint64_t count) {
  return Format("C %ld %ld %ld\r\n", Decimal(flash_address), Decimal(ram_address), Decimal(count));
}

std::string CompareCommand(std::uint64_t flash_address, std::uint64_t ram_address,
                           std::uint64_t count) {
  return Format("M %ld %ld %ld\r\n", Decimal(flash_address), Decimal(ram_address), Decimal(count));
}

std::string GoCommand(ChipVariant variant, std::uint64_t start_address) {
  const GoForm go = GoFormOf(variant, start_address);
  return Format("G %ld %c\r\n", Decimal(go.address), go.mode);
}

std::string GoAnswer(ChipVariant variant, std::uint64_t start_address) {
  const GoForm go = GoFormOf(variant, start_address);
  // Unlike the command, the echo ends in LF alone and nothing follows the 0.
  return Format("G %ld %c\n0", Decimal(go.address), go.mode);
}

}  // namespace korvane
