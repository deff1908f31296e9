// korvane's part table (nxp/plan/lpc_part_table) and korvane-sim's catalogue
// (sim/part_catalog) are written apart, each from the NXP user manuals, so
// that a slip in one shows against the other. This walks every row of both
// and lists every place where they differ, in one failure message: the
// identification words, flash and RAM, the sector layout, and the blocks
// korvane's sector plan sends (write to the transfer buffer, copy to flash)
// against what the simulated boot ROM accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nxp/plan/flash_banks.h"
#include "nxp/plan/flash_banks.h"
#include "nxp/plan/lpc_part_table.h"
#include "nxp/plan/lpc_ram_map.h"
#include "nxp/plan/sector_plan.h"
#include "sim/lpc_memory.h"
#include "sim/part_catalog.h"

namespace korvane {
namespace {

std::string Hex(std::uint64_t value) {
  char text[24];
  // The value is padded to at least eight hex digits. Even a full 64-bit value fits the buffer: 2
  // + 16 characters plus the NUL.
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

std::string NameOf(const LpcPartEntry& row) {
  std::string name =
      "LPC" + std::string(row.Product != nullptr ? row.Product : "?") + " (" + Hex(row.Id);
  // The second word is shown only for rows that check it, for example a name ending in "/0x44)".
  if (row.CheckId2 != 0) {
    char id2[8];
    std::snprintf(id2, sizeof id2, "/0x%02X", static_cast<unsigned>(row.Id2));
    name += id2;
  }
  return name + ")";
}

// korvane counts LPC12xx among the LPC11xx family (the same protocol); the
// simulator gives it a family of its own.
bool SameFamily(ChipVariant variant, sim::Family family) {
  // Every family maps to exactly one simulator family, except LPC11xx, which also accepts LPC12xx.
  // None matches nothing.
  switch (variant) {
    case ChipVariant::Lpc8xx:
      return family == sim::Family::kLpc8xx;
    case ChipVariant::Lpc11xx:
      return family == sim::Family::kLpc11xx || family == sim::Family::kLpc12xx;
    case ChipVariant::Lpc13xx:
      return family == sim::Family::kLpc13xx;
    case ChipVariant::Lpc17xx:
      return family == sim::Family::kLpc17xx;
    case ChipVariant::Lpc18xx:
      return family == sim::Family::kLpc18xx;
    case ChipVariant::Lpc2xxx:
      return family == sim::Family::kLpc2xxx;
    case ChipVariant::Lpc43xx:
      return family == sim::Family::kLpc43xx;
    case ChipVariant::None:
      break;
  }
  return false;
}

// A row and a catalogue entry describe the same part: same product name,
// same first word and, where "J" answers two, the same second word.
bool SameKey(const LpcPartEntry& row, const sim::LpcPart& part) {
  // The second word counts only when the row asks for it. A catalogue entry with a different id2
  // still matches a row that does not check it.
  return part.product == std::string_view(row.Product) && part.id == row.Id &&
         (row.CheckId2 == 0 || part.id2 == row.Id2);
}

// Programmed bytes (never 0xFF, so no sector is skipped as erased), enough
// for the largest bank.
std::span<const std::uint8_t> ProgrammedBytes(std::size_t length) {
  // Built once and shared by all comparisons. It uses the same never-0xFF pattern as the sector
  // plan tests, and its 2 MiB bound any length passed to first().
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> programmed(2 * 1024 * 1024);
    for (std::size_t i = 0; i < programmed.size(); ++i) {
      programmed[i] = static_cast<std::uint8_t>(i * 7 + 1) & 0x7F;
    }
    return programmed;
  }();
  return std::span(bytes).first(length);
}

std::string AllowedSizes(const sim::CopyRules& rules) {
  std::string text;
  for (const std::uint32_t size : rules.allowed_sizes) {
    // Zero entries are skipped, so the list reads like "256, 512, 1024, 4096".
    if (size != 0) {
      text += (text.empty() ? "" : ", ") + std::to_string(size);
    }
  }
  return text;
}

// What one row says against what the simulator does, one line per finding.
class RowComparison {
 public:
  // Keeps references to the row and the part, so both must outlive the comparison; memory_ is
  // built from the part and its geometry.
  RowComparison(const LpcPartEntry& row, const sim::LpcPart& part)
      : row_(row), part_(part), memory_(part, sim::GeometryOf(part)) {}

  std::vector<std::string> Run() {
    CompareIdentification();
    CompareSizes();
    CompareSectors();
    CompareBanks();
    CompareBlocks();
    // findings_ is a set, so these lines come out sorted and without duplicates. They are followed
    // by one line per kind of block fault, such as "kind: first block and 3 more".
    std::vector<std::string> lines(findings_.begin(), findings_.end());
    for (const auto& [kind, blocks] : block_findings_) {
      lines.push_back(
          kind + ": " + blocks.first +
          (blocks.count > 1 ? " and " + std::to_string(blocks.count - 1) + " more" : ""));
    }
    return lines;
  }

 private:
  template <typename Value>
  void Differs(const std::string& what, Value korvane_value, Value sim_value) {
    // Both values must have the same type for the template to deduce it, which is why callers cast
    // counts to std::uint32_t or std::uint64_t.
    if (korvane_value != sim_value) {
      findings_.insert(what + ": korvane " + std::to_string(korvane_value) + ", korvane-sim " +
                       std::to_string(sim_value));
    }
  }

  void CompareIdentification() {
    // Compares as 0 or 1 whether each side asks for a second ID word.
    Differs("second ID word asked for", row_.CheckId2 != 0 ? 1 : 0, part_.two_words ? 1 : 0);
    if (!SameFamily(row_.Variant, part_.family)) {
      // The korvane side is printed as its enum number and the simulator side by its family name,
      // as in "family: korvane 6, korvane-sim LPC8xx".
      findings_.insert("family: korvane " + std::to_string(static_cast<int>(row_.Variant)) +
                       ", korvane-sim " + std::string(sim::TraitsOf(part_.family).name));
    }
  }

  void CompareSizes() {
    const sim::PartGeometry& geometry = memory_.Geometry();
    Differs("flash KiB", row_.FlashKiB, part_.flash_kib);
    Differs("RAM KiB", row_.RamKiB, part_.ram_kib);
    const auto map = LpcRamMapOf(row_.Variant);
    // Without a RAM map or any simulated RAM region there is nothing to compare against, so a
    // single finding replaces all the RAM checks.
    if (!map || geometry.ram.empty()) {
      findings_.insert("no RAM map to compare");
      return;
    }
    Differs("RAM start", map->start, geometry.ram[0].first);
    // Only the first simulated RAM region is compared: a row with 48 KiB against a 32 KiB region
    // reads 49152 against 32768.
    Differs("contiguous RAM at the RAM start, bytes", row_.ContiguousRamKiB * 1024,
            geometry.ram[0].size);
  }

  void CompareSectors() {
    const std::vector<std::uint32_t>& sim_sizes = memory_.Geometry().sector_sizes;
    // This is flagged on its own because the sizes below are cut to the usable count, which would
    // otherwise hide the overrun.
    if (row_.SectorCount > row_.SectorSizes.size()) {
      findings_.insert("sector count " + std::to_string(row_.SectorCount) +
                       " runs beyond korvane's sector table of " +
                       std::to_string(row_.SectorSizes.size()));
    }
    const auto sizes = row_.SectorSizes.first(UsableSectorCount(row_));
    // Compares the raw SectorCount rather than the usable count, so a count of 29 or 32 still
    // shows as a difference.
    Differs("sector count", row_.SectorCount, static_cast<std::uint32_t>(sim_sizes.size()));
    for (std::size_t sector = 0; sector < sizes.size() && sector < sim_sizes.size(); ++sector) {
      if (sizes[sector] != sim_sizes[sector]) {
        findings_.insert("sector " + std::to_string(sector) + " size: korvane " +
                         std::to_string(sizes[sector]) + ", korvane-sim " +
                         std::to_string(sim_sizes[sector]) + " (first that differs)");
        // Only the first differing sector is reported; once one size differs, the later ones
        // usually do too.
        break;
      }
    }
  }

  void CompareBanks() {
    const std::vector<FlashBank> banks = FlashBanksOf(row_);
    Differs("flash banks", static_cast<std::uint32_t>(banks.size()), memory_.Geometry().bank_count);
    // Bases are compared only for banks that exist on both sides; a difference in count is already
    // reported just above.
    for (std::uint32_t bank = 0; bank < banks.size() && bank < memory_.Geometry().bank_count;
         ++bank) {
      Differs("base of bank " + std::string(1, banks[bank].Letter), banks[bank].Base,
              std::uint64_t{memory_.BankBase(bank)});
    }
  }

  // The blocks of images that end in sector 0, in a partly filled sector and
  // at the end of the usable flash: short writes, blocks of partly filled and
  // of full sectors, so every copy size the plan picks comes up.
  void CompareBlocks() {
    // A row with no sectors cannot be planned for, so no block findings are made.
    if (row_.SectorCount == 0) {
      return;
    }
    const FlashRange flash = UsableFlashOf(row_);
    const std::optional<std::uint32_t> buffer = LpcTransferBufferOf(row_);
    if (!buffer) {
      findings_.insert("no transfer buffer");
      return;
    }
    const sim::CopyRules rules = sim::CopyRulesOf(part_);
    const std::uint64_t usable = flash.End - flash.Base;
    for (const std::uint64_t wanted :
         std::initializer_list<std::uint64_t>{4, 700, 1500, 5000, 20000, usable}) {
      // Lengths are capped at the usable flash size, so on a small part several of the wanted
      // lengths collapse into the same full-flash image.
      const std::uint64_t length = std::min(wanted, usable);
      const auto image = ProgrammedBytes(static_cast<std::size_t>(length));
      const TransferPlan plan =
          PlanSectorTransfer(image, row_, StartOfTransfer(length, row_.SectorSizes));
      if (plan.RunsOutOfSectors) {
        findings_.insert("an image of " + std::to_string(length) + " bytes runs out of sectors");
      }
      for (const SectorPlan& sector : plan.Sectors) {
        for (const BlockPlan& block : sector.Blocks) {
          // The image is taken to start at the usable flash base, so a block's flash address is
          // that base plus its offset in the image.
          CompareBlock(sector.Sector, flash.Base + block.ImageOffset, block, *buffer, rules);
        }
      }
    }
  }

  // One line per kind of fault, naming its first block.
  void BlockFinding(const std::string& kind, const std::string& block) {
    BlockFindings& found = block_findings_[kind];
    // The first block of each kind is kept as the example; later ones only add to the count.
    if (found.count++ == 0) {
      found.first = block;
    }
  }

  void CompareBlock(std::uint32_t sector, std::uint64_t flash, const BlockPlan& block,
                    std::uint32_t buffer, const sim::CopyRules& rules) {
    const std::string write = "W " + Hex(buffer) + " " + std::to_string(block.WriteLength);
    const std::string copy = "C " + Hex(flash) + " " + Hex(buffer) + " " +
                             std::to_string(block.CopySize) + " (sector " + std::to_string(sector) +
                             ")";
    // The buffer must hold both the written length and the copied length. The check for the ROM's
    // own RAM runs only once both fit.
    if (!memory_.InRam(buffer, block.WriteLength) || !memory_.InRam(buffer, block.CopySize)) {
      BlockFinding("the transfer buffer runs past the RAM", write + ", " + copy);
    } else if (memory_.TouchesRomRam(buffer, block.WriteLength)) {
      BlockFinding("a write overwrites RAM the boot ROM uses", write);
    }
    // For example, an LPC1768 row with MaxCopySize 2048 produces "copies 2048 bytes; the ROM takes
    // 256, 512, 1024, 4096".
    if (!rules.Allows(static_cast<std::uint32_t>(block.CopySize))) {
      BlockFinding("copies " + std::to_string(block.CopySize) + " bytes; the ROM takes " +
                       AllowedSizes(rules),
                   copy);
    }
    if (flash % rules.flash_alignment != 0) {
      BlockFinding("a copy not on a " + std::to_string(rules.flash_alignment) + "-byte boundary",
                   copy);
    }
    const auto spot = memory_.LocateFlash(flash, block.CopySize);
    if (!spot) {
      BlockFinding("a copy beyond the flash", copy);
    } else if (memory_.SectorOf(spot->offset) != sector ||
               memory_.SectorOf(spot->offset + static_cast<std::uint32_t>(block.CopySize) - 1) !=
                   sector) {
      BlockFinding("a copy outside the sector korvane prepared", copy);
    }
  }

  const LpcPartEntry& row_;
  const sim::LpcPart& part_;
  sim::LpcMemory memory_;
  // Kept as a set so that identical findings from different images are listed once.
  std::set<std::string> findings_;
  struct BlockFindings {
    std::size_t count = 0;
    std::string first;
  };
  // Keyed by kind, so each kind becomes one line in sorted order.
  std::map<std::string, BlockFindings> block_findings_;
};

// The row's findings against its catalogue entry, or that it has none.
std::vector<std::string> RowDisagreements(const LpcPartEntry& row, const sim::LpcPart* part) {
  if (part == nullptr) {
    return {NameOf(row) + ": not in korvane-sim's catalogue"};
  }
  std::vector<std::string> lines;
  for (const std::string& finding : RowComparison(row, *part).Run()) {
    lines.push_back(NameOf(row) + ": " + finding);
  }
  return lines;
}

// Every row against the first catalogue entry of its key not taken by an
// earlier row, then the catalogue entries no row took.
std::vector<std::string> Disagreements(std::span<const LpcPartEntry> rows,
                                       std::span<const sim::LpcPart> parts) {
  std::vector<std::string> lines;
  std::vector<bool> matched(parts.size(), false);
  for (const LpcPartEntry& row : rows) {
    std::size_t found = 0;
    // Skips catalogue entries already taken, so two rows with the same key pair with two different
    // entries. Otherwise the second row would reuse the first row's entry and a missing entry
    // would go unnoticed.
    while (found < parts.size() && (matched[found] || !SameKey(row, parts[found]))) {
      ++found;
    }
    const sim::LpcPart* part = nullptr;
    if (found < parts.size()) {
      matched[found] = true;
      part = &parts[found];
    }
    for (std::string& line : RowDisagreements(row, part)) {
      lines.push_back(std::move(line));
    }
  }
  // Entries that no row took are listed last, by the simulator's display name and first ID word.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!matched[i]) {
      lines.push_back(sim::DisplayName(parts[i]) + " (" + Hex(parts[i].id) +
                      "): only in korvane-sim's catalogue");
    }
  }
  return lines;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "  " + line + "\n";
  }
  return text;
}

TEST(PartTablesAgree, EveryRowMatchesTheSimulatorCatalogue) {
  const std::vector<std::string> lines =
      Disagreements(std::span(LpcPartTable).subspan(1), sim::AllLpcParts());
  EXPECT_TRUE(lines.empty()) << lines.size() << " disagreements:\n" << Listed(lines);
}

// The comparison itself finds what it is there to find: each row here is a
// known part with one field spoilt.
TEST(PartTablesAgree, ASpoiltRowIsReported) {
  const LpcPartEntry& lpc1768 = LpcPartOrUnknown(SearchLpcPartById(0x26013F37));
  const LpcPartEntry& lpc4337 = LpcPartOrUnknown(SearchLpcPartByIds(0xA001CA30, 0));
  const LpcPartEntry& lpc812 = LpcPartOrUnknown(SearchLpcPartById(0x00008120));
  ASSERT_NE(lpc1768.Product, nullptr);
  ASSERT_NE(lpc4337.Product, nullptr);
  const LpcPartEntry& lpc1227 = LpcPartOrUnknown(SearchLpcPartById(0x3670002B));
  ASSERT_NE(lpc812.Product, nullptr);
  ASSERT_NE(lpc1227.Product, nullptr);
  // Thirty sectors of 8192 bytes, the same count as the LPC1768's 30-sector table, so only the
  // sizes differ.
  static constexpr std::array<std::uint32_t, 30> kEightKiBSectors = [] {
    std::array<std::uint32_t, 30> sizes{};
    sizes.fill(8192);
    return sizes;
  }();
  struct Row {
    const char* name;
    LpcPartEntry part;
    const char* expected;  // a finding that must be listed for the part
  };
  std::vector<Row> rows;
  // Copies the known row, applies one change and records the text that must appear somewhere among
  // that row's findings.
  auto spoil = [&](const char* name, const LpcPartEntry& from, auto change, const char* expected) {
    LpcPartEntry part = from;
    change(part);
    rows.push_back({name, part, expected});
  };
  spoil(
      "copy size no ROM takes", lpc1768, [](LpcPartEntry& p) { p.MaxCopySize = 2048; },
      "copies 2048 bytes; the ROM takes 256, 512, 1024, 4096");
  spoil(
      "8192 on a two-bank part", lpc4337, [](LpcPartEntry& p) { p.MaxCopySize = 8192; },
      "copies 8192 bytes; the ROM takes 512, 1024, 4096");
  spoil(
      "sector count beyond the table", lpc1768, [](LpcPartEntry& p) { p.SectorCount = 32; },
      "sector count 32 runs beyond korvane's sector table of 30");
  spoil(
      "fewer sectors", lpc1768, [](LpcPartEntry& p) { p.SectorCount = 29; },
      "sector count: korvane 29, korvane-sim 30");
  spoil(
      "other sector sizes", lpc1768, [](LpcPartEntry& p) { p.SectorSizes = kEightKiBSectors; },
      "sector 0 size: korvane 8192, korvane-sim 4096 (first that differs)");
  // LPC1227 with the 4 KiB/32 KiB layout of the LPC13xx/17xx.
  spoil(
      "larger sectors", lpc1227, [&](LpcPartEntry& p) { p.SectorSizes = lpc1768.SectorSizes; },
      "a copy outside the sector korvane prepared: C 0x00011000");
  spoil(
      "sectors beyond the flash", lpc1227,
      [&](LpcPartEntry& p) {
        p.SectorSizes = lpc1768.SectorSizes;
        p.SectorCount = 30;
      },
      "a copy beyond the flash: C 0x00020000");
  spoil(
      "RAM size", lpc1768, [](LpcPartEntry& p) { p.RamKiB = 63; },
      "RAM KiB: korvane 63, korvane-sim 64");
  spoil(
      "contiguous RAM", lpc1768, [](LpcPartEntry& p) { p.ContiguousRamKiB = 48; },
      "contiguous RAM at the RAM start, bytes: korvane 49152, korvane-sim 32768");
  spoil(
      "flash size", lpc812, [](LpcPartEntry& p) { p.FlashKiB = 32; },
      "flash KiB: korvane 32, korvane-sim 16");
  spoil(
      "second word", lpc4337, [](LpcPartEntry& p) { p.Id2 = 0x44; },
      "not in korvane-sim's catalogue");
  spoil(
      "family", lpc812, [](LpcPartEntry& p) { p.Variant = ChipVariant::Lpc11xx; },
      "family: korvane 6, korvane-sim LPC8xx");
  spoil(
      "buffer in the ROM's RAM", lpc1768, [](LpcPartEntry& p) { p.TransferBuffer = 0x10000100; },
      "a write overwrites RAM the boot ROM uses");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto parts = sim::AllLpcParts();
    // Pairs the spoilt row by key, as Disagreements does, but without marking entries as taken,
    // since each row is checked on its own.
    const auto part = std::find_if(parts.begin(), parts.end(),
                                   [&](const sim::LpcPart& p) { return SameKey(row.part, p); });
    const std::vector<std::string> lines =
        RowDisagreements(row.part, part != parts.end() ? &*part : nullptr);
    bool listed = false;
    for (const std::string& line : lines) {
      // A substring match, so the expected text may be just the start of a finding, such as a copy
      // line cut after its flash address.
      listed = listed || line.find(row.expected) != std::string::npos;
    }
    EXPECT_TRUE(listed) << "expected \"" << row.expected << "\" in:\n" << Listed(lines);
  }
}

}  // namespace
}  // namespace korvane
