/*
 * Decides whether flash sectors are erased, mostly through the boot ROM's blank-check command.
 * When the check of sector 0 stops inside the bytes the boot ROM maps over it, the code reads the
 * sector's bytes itself instead. CheckSectorBlank is the entry point: a planned nonzero ReadFrom
 * sends it straight to the read path, and otherwise it sends the command and parses the offset and
 * word lines of a not-blank answer. ReportBlankSectors walks a SectorsPlan, prints one line per
 * sector named by SectorName, and turns any programmed sector into a NotBlank failure.
 */
#include "nxp/operations/blank_check.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/isp/answer_stream.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/isp/read_memory.h"
#include "nxp/plan/compare_range.h"
#include "nxp/plan/sector_plan.h"

namespace korvane {

namespace {

// Result code of a not-blank answer; only with it are the two lines after the code parsed as
// offset and word.
constexpr std::uint8_t kSectorNotBlank = 8;

// Accepts only a nonempty, wholly decimal line: "4096" gives 4096, while "12 " or "0x10" fail
// because the parse stops before the end.
bool ParseWord(const std::string& text, std::uint64_t& value) {
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value, 10);
  return !text.empty() && error == std::errc{} && end == last;
}

// Sector 0 read from behind the boot ROM mapped over its start: always on
// LPC2xxx, and where the blank-check command stopped under the ROM.
Result CheckByReading(IspLink& link, const LpcPartEntry& part,
                      const FlashBank& bank, std::uint32_t sector, std::uint64_t skip,
                      SectorBlankness& blankness) {
  const std::uint64_t start = SectorAddress(part, bank, sector);
  // Reads the sector from `skip` on: a 4096-byte sector with skip 512 reads 3584 bytes starting at
  // its address plus 512.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(part.SectorSizes[sector] - skip));
  if (const Result result = ReadMemory(link, part.Variant, start + skip, bytes);
      result.Failed()) {
    return result;
  }
  // Reset so Blank starts true; Unchecked keeps the skipped byte count even when the rest proves
  // blank, so the report can mention it.
  blankness = {};
  blankness.Unchecked = skip;
  // Scans whole little-endian words; a trailing run of fewer than 4 bytes is not examined. A word
  // at position 8 with skip 512 reports offset 520, counted from the sector's start.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const std::uint32_t word = static_cast<std::uint32_t>(bytes[at]) |
                               static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    if (word != 0xFFFFFFFFu) {
      blankness.Blank = false;
      blankness.Offset = skip + at;
      blankness.Word = word;
      break;
    }
  }
  return Result::Success();
}

}  // namespace

Result CheckSectorBlank(IspLink& link, const LpcPartEntry& part,
                        const FlashBank& bank, const SectorCheck& check, SectorBlankness& blankness,
                        ReadProtectionRefusal refusal) {
  Output& out = link.Port.Out();
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  const std::uint32_t sector = check.Sector;
  // A nonzero ReadFrom planned by the caller skips the command and reads from that offset.
  if (check.ReadFrom != 0) {
    return CheckByReading(link, part, bank, sector, check.ReadFrom, blankness);
  }
  AnswerStream stream(port);
  const std::string command = SectorCommand('I', part, sector, sector, bank);
  const std::uint8_t code = SendCommand(port, stream, command, answer);
  // Cleared before the code is read, so code 0 returns the default blank result.
  blankness = {};
  if (code == 0) {
    return Result::Success();
  }
  std::uint64_t offset = 0;
  std::uint64_t word = 0;
  // Both lines must parse; a not-blank code with malformed lines falls through to the generic
  // refusal below.
  if (code == kSectorNotBlank && ParseWord(stream.Line(), offset) &&
      ParseWord(stream.Line(), word)) {
    const std::uint64_t mapped = BootRomMappedBytes(part.Variant);
    // Only a sector at address 0 with an offset inside the mapped bytes is read again: with 512
    // mapped, offset 0x40 takes the read path and Unchecked becomes 512, while offset 0x300 counts
    // as a programmed word.
    if (SectorAddress(part, bank, sector) == 0 && offset < mapped) {
      // Whether the check of sector 0 sees the flash or the boot ROM mapped
      // over its start, the manuals disagree (LPC2xxx: the ROM; NXP calls
      // that a typo for the Cortex-M parts). A word found there may be the
      // ROM's: read the sector from behind the ROM instead.
      out.Printf(3, "Blank check of sector 0 stopped at offset 0x%lX, under the boot ROM\n",
                  static_cast<unsigned long>(offset));
      return CheckByReading(link, part, bank, sector, mapped, blankness);
    }
    blankness.Blank = false;
    blankness.Offset = offset;
    blankness.Word = static_cast<std::uint32_t>(word);
    return Result::Success();
  }
  // With LeaveToCaller a read-protection refusal returns unprinted for the caller to explain; with
  // Report it is printed like any other.
  if (code == kCodeReadProtectionEnabled && refusal == ReadProtectionRefusal::LeaveToCaller) {
    return Result::Refused(Step::BlankCheck, code);
  }
  out.Printf(1, "Wrong answer on Blank-Check-Command\n");
  return Result::Refused(Step::BlankCheck, GetAndReportErrorNumber(out, answer.data()));
}

// Sector 3 at 0x3000 with 4096 bytes gives "Sector 3 (0x00003000, 4 KiB)"; sizes are whole KiB by
// integer division, and snprintf truncates past 79 characters.
std::string SectorName(const LpcPartEntry& part, const FlashBank& bank, std::uint32_t sector) {
  char text[80];
  const bool banks = NamesFlashBank(part.Variant);
  std::snprintf(text, sizeof text, "%s%s %u (0x%08lX, %u KiB)", banks ? "Bank " : "",
                banks ? (bank.Letter == 'A' ? "A sector" : "B sector") : "Sector", sector,
                static_cast<unsigned long>(SectorAddress(part, bank, sector)),
                static_cast<unsigned>(part.SectorSizes[sector] / 1024));
  return text;
}

Result ReportBlankSectors(IspLink& link, const LpcPartEntry& part,
                          const SectorsPlan& plan) {
  Output& out = link.Port.Out();
  std::uint32_t total = 0;
  std::uint32_t programmed = 0;
  // Checks run in plan order; the first refused command ends the report, leaving the earlier lines
  // printed.
  for (const SectorCheck& check : plan.Checks) {
    const FlashBank& bank = plan.Banks[check.Bank];
    SectorBlankness blankness;
    if (const Result checked = CheckSectorBlank(link, part, bank, check, blankness);
        checked.Failed()) {
      return checked;
    }
    ++total;
    const std::string name = SectorName(part, bank, check.Sector);
    if (blankness.Blank) {
      out.Printf(1, "%s: blank", name.c_str());
    } else {
      ++programmed;
      out.Printf(1, "%s: not blank, offset 0x%08lX holds 0x%08lX", name.c_str(),
                  static_cast<unsigned long>(blankness.Offset),
                  static_cast<unsigned long>(blankness.Word));
    }
    // Appended to the sector's line, before its newline.
    if (blankness.Unchecked != 0) {
      out.Printf(1, " (from offset 0x%02lX: the boot ROM lies over the first %lu bytes)",
                  static_cast<unsigned long>(blankness.Unchecked),
                  static_cast<unsigned long>(blankness.Unchecked));
    }
    out.Printf(1, "\n");
  }
  // Every sector is printed first; a single programmed one then fails the whole check.
  if (programmed != 0) {
    out.Printf(1, "Blank check: %u of %u sectors not blank.\n", programmed, total);
    return Result::Failure(Reason::NotBlank);
  }
  out.Printf(1, "Blank check: all %u sectors blank.\n", total);
  return Result::Success();
}

}  // namespace korvane
