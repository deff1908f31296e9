/*
 * Keeps the table of LPC parts the simulator can play and turns a row into the figures the boot
 * ROM model works with. Each row names a sector layout, a family and its sizes. GeometryOf cuts
 * the layout to the row's sector count, derives how many banks that fills, and splits the RAM into
 * regions by family rules. Crp1WriteFloorOf and CopyRulesOf give per-part exceptions to family
 * traits. FindLpcPart finds a row by ID word or by a loosely written name, and DisplayName gives
 * the name users see. Compile-time checks keep the family traits in enum order and each row
 * consistent with its family and layout, so a bad table edit stops the build.
 */
#include "sim/part_catalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace korvane::sim {
namespace {

// Holds when row i of kFamilyTraits names the family whose enum value is i. The static_assert
// further down makes the build fail as soon as the enum and the table are reordered apart.
constexpr bool TraitsInEnumOrder() {
  for (std::size_t i = 0; i < kFamilyCount; ++i) {
    if (static_cast<std::size_t>(kFamilyTraits[i].family) != i) return false;
  }
  return true;
}

// Sector layouts of the parts' flash, sector 0 first.
struct SectorRun {
  // Number of consecutive sectors of one size; 0 marks an unused run.
  std::uint32_t count;
  // Size of each of those sectors in bytes, so 4096 is a 4 KiB sector.
  std::uint32_t size;
};
struct SectorTableRuns {
  // Three runs are enough for every layout in the table. EntriesOf and GeometryOf walk all three
  // and rely on the zero counts of unused runs adding nothing.
  SectorRun runs[3];
};
// Indexed by the SectorTable value cast to size_t (in EntriesOf and GeometryOf), so rows must stay
// in the enum's order from kA on. A layout lists the most sectors any part using it has, and a
// part takes only its first sector_count of them. Layout C, for instance, is 16 × 4096 + 14 ×
// 32768 bytes = 512 KiB in 30 sectors, and a 128 KiB part on it takes 18.
constexpr SectorTableRuns kSectorTables[] = {
    {{{32, 1024}, {0, 0}, {0, 0}}},                     // A: LPC8xx
    {{{32, 4096}, {0, 0}, {0, 0}}},                     // B: LPC11xx, LPC12xx
    {{{16, 4096}, {14, 32768}, {0, 0}}},                // C: LPC13xx, LPC17xx
    {{{8, 8192}, {7, 65536}, {0, 0}}},                  // D: LPC18xx/43xx, per bank
    {{{8, 4096}, {0, 0}, {0, 0}}},                      // E: LPC2103
    {{{15, 8192}, {0, 0}, {0, 0}}},                     // F: LPC2104..2212
    {{{8, 8192}, {0, 0}, {0, 0}}},                      // G: LPC2109
    {{{8, 8192}, {2, 65536}, {7, 8192}}},               // H: LPC2124..2294
    {{{8, 4096}, {14, 32768}, {6, 4096}}},              // I: LPC213x/214x/23xx/24xx
    {{{64, 1024}, {0, 0}, {0, 0}}},                     // J: LPC84x
    {{{24, 4096}, {5, 32768}, {0, 0}}},                 // K: LPC11U6x/E6x
};

// Counts the sectors a layout describes by summing its runs' counts: 30 for layout C, 28 for
// layout I (8 + 14 + 6), 15 for layout D. It is constexpr so that PartsAreConsistent can use it at
// compile time.
constexpr std::uint32_t EntriesOf(SectorTable table) {
  std::uint32_t entries = 0;
  for (const SectorRun& run : kSectorTables[static_cast<std::size_t>(table)].runs) {
    entries += run.count;
  }
  return entries;
}

// clang-format off
constexpr LpcPart kParts[] = {
    {"810M021FN8", 0x00008100, 0, false, 4, 1, 4, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"811M001FDH16", 0x00008110, 0, false, 8, 2, 8, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"812M101FDH16", 0x00008120, 0, false, 16, 4, 16, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"812M101FD20", 0x00008121, 0, false, 16, 4, 16, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"812M101FDH20", 0x00008122, 0, false, 16, 4, 16, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"824M201JHI33", 0x00008241, 0, false, 32, 8, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"822M101JHI33", 0x00008221, 0, false, 16, 4, 16, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"824M201JDH20", 0x00008242, 0, false, 32, 8, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    {"822M101JDH20", 0x00008222, 0, false, 16, 4, 16, SectorTable::kA, Family::kLpc8xx, 0,
     "UM10800 ISP chapter, part IDs; datasheet sizes"},
    // LPC804 (?): 32 x 1 KiB, 4 KiB RAM.
    {"804", 0x00008040, 0, false, 32, 4, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "one public tool's list (?: IDs, sizes); agrees with korvane's table only by copying"},
    {"804", 0x00008041, 0, false, 32, 4, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "one public tool's list (?: IDs, sizes); agrees with korvane's table only by copying"},
    {"804", 0x00008042, 0, false, 32, 4, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "one public tool's list (?: IDs, sizes); agrees with korvane's table only by copying"},
    {"804", 0x00008043, 0, false, 32, 4, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "one public tool's list (?: IDs, sizes); agrees with korvane's table only by copying"},
    {"804", 0x00008044, 0, false, 32, 4, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "one public tool's list (?: IDs, sizes); agrees with korvane's table only by copying"},
    // LPC84x (UM11029): 64 x 1 KiB, 16 KiB RAM; 0x00008443 (?).
    {"844", 0x00008441, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"844", 0x00008442, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"844", 0x00008443, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"844", 0x00008444, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"845", 0x00008451, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"845", 0x00008452, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"845", 0x00008453, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    {"845", 0x00008454, 0, false, 64, 16, 64, SectorTable::kJ, Family::kLpc8xx, 0,
     "UM11029 Table 29 and section 5.4"},
    // LPC8N04 (?): 32 KiB in 1 KiB sectors, 8 KiB RAM.
    {"8N04", 0x00008A04, 0, false, 32, 8, 32, SectorTable::kA, Family::kLpc8xx, 0,
     "another tool's part table (?: ID, sizes); agrees with korvane's table only by copying"},
    {"1102", 0x2500102B, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1110.../002", 0x0A07102B, 0, false, 4, 1, 1, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1110.../002", 0x1A07102B, 0, false, 4, 1, 1, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../002", 0x0A16D02B, 0, false, 8, 2, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../002", 0x1A16D02B, 0, false, 8, 2, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../101", 0x041E502B, 0, false, 8, 2, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../102", 0x2516D02B, 0, false, 8, 2, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../103", 0x00010013, 0, false, 8, 2, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../201", 0x0416502B, 0, false, 8, 4, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../202", 0x2516902B, 0, false, 8, 4, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1111.../203", 0x00010012, 0, false, 8, 4, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../101", 0x042D502B, 0, false, 16, 2, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../102", 0x2524D02B, 0, false, 16, 2, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../102", 0x0A24902B, 0, false, 16, 4, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../102", 0x1A24902B, 0, false, 16, 4, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../103", 0x00020023, 0, false, 16, 2, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../201", 0x0425502B, 0, false, 16, 4, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../202", 0x2524902B, 0, false, 16, 4, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1112.../203", 0x00020022, 0, false, 16, 4, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1113.../201", 0x0434502B, 0, false, 24, 4, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1113.../202", 0x2532902B, 0, false, 24, 4, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1113.../203", 0x00030032, 0, false, 24, 4, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1113.../301", 0x0434102B, 0, false, 24, 8, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1113.../302", 0x2532102B, 0, false, 24, 8, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1113.../303", 0x00030030, 0, false, 24, 8, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../102", 0x0A40902B, 0, false, 32, 4, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../102", 0x1A40902B, 0, false, 32, 4, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../201", 0x0444502B, 0, false, 32, 4, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../202", 0x2540902B, 0, false, 32, 4, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../203", 0x00040042, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../301", 0x0444102B, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../302", 0x2540102B, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../303", 0x00040040, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"1114.../323", 0x00040060, 0, false, 48, 8, 12, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 part IDs (LPC1100XL); 48/56 KiB, 12/14 sectors"},
    {"1114.../333", 0x00040070, 0, false, 56, 8, 14, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 part IDs (LPC1100XL); 48/56 KiB, 12/14 sectors"},
    {"1115.../303", 0x00050080, 0, false, 64, 8, 16, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"11C12.../301", 0x1421102B, 0, false, 16, 8, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"11C14.../301", 0x1440102B, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"11C22.../301", 0x1431102B, 0, false, 16, 8, 4, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"11C24.../301", 0x1430102B, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10398 ISP chapter, part IDs; datasheet sizes"},
    {"11E11FHN33/101", 0x293E902B, 0, false, 8, 4, 2, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10518 ISP chapter, part IDs; datasheet sizes"},
    {"11E12FBD48/201", 0x2954502B, 0, false, 16, 6, 4, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10518 part IDs; 4 KiB SRAM0 + 2 KiB SRAM1 (?: split); agrees with korvane's table only by copying"},
    {"11E13FBD48/301", 0x296A102B, 0, false, 24, 8, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10518 ISP chapter, part IDs; datasheet sizes"},
    {"11E14(FHN33,FBD48,FBD64)/401", 0x2980102B, 0, false, 32, 10, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10518 ISP chapter, part IDs; datasheet sizes"},
    {"11E36(FBD64,FHN33)/501", 0x00009C41, 0, false, 96, 12, 24, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10518 ISP chapter, part IDs; datasheet sizes"},
    {"11E37HFBD64/401", 0x00007C45, 0, false, 128, 10, 32, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10518 ISP chapter, part IDs; datasheet sizes"},
    {"11E37(FBD48,FBD64)/501", 0x00007C41, 0, false, 128, 12, 32, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10518 ISP chapter, part IDs; datasheet sizes"},
    {"11U12(FHN33,FBD48)/201", 0x095C802B, 0, false, 16, 6, 4, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U12(FHN33,FBD48)/201", 0x295C802B, 0, false, 16, 6, 4, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U13FBD48/201", 0x097A802B, 0, false, 24, 6, 6, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U13FBD48/201", 0x297A802B, 0, false, 24, 6, 6, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U14FHN33/201", 0x0998802B, 0, false, 32, 6, 8, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U14(FHN,FHI)33/201", 0x2998802B, 0, false, 32, 6, 8, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U14(FBD,FET)48/201", 0x0998802B, 0, false, 32, 6, 8, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U14(FBD,FET)48/201", 0x2998802B, 0, false, 32, 6, 8, SectorTable::kB, Family::kLpc11xx, 4,
     "UM10462 part IDs; LPC11U1x datasheet: 4 kB main SRAM and 2 kB USB SRAM"},
    {"11U23FBD48/301", 0x2972402B, 0, false, 24, 8, 6, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U24(FHI33,FBD48,FET48)/301", 0x2988402B, 0, false, 32, 8, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U24(FHN33,FBD48,FBD64)/401", 0x2980002B, 0, false, 32, 10, 8, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U34(FHN33,FBD48)/311", 0x0003D440, 0, false, 40, 8, 10, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U34(FHN33,FBD48)/421", 0x0001CC40, 0, false, 48, 10, 12, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U35(FHN33,FBD48,FBD64)/401", 0x0001BC40, 0, false, 64, 10, 16, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U35(FHI33,FET48)/501", 0x0000BC40, 0, false, 64, 12, 16, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U36(FBD48,FBD64)/401", 0x00019C40, 0, false, 96, 10, 24, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U37FBD48/401", 0x00017C40, 0, false, 128, 10, 32, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U37HFBD64/401", 0x00007C44, 0, false, 128, 10, 32, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    {"11U37FBD64/501", 0x00007C40, 0, false, 128, 12, 32, SectorTable::kB, Family::kLpc11xx, 0,
     "UM10462 ISP chapter, part IDs; datasheet sizes"},
    // LPC11U6x/E6x: 24 x 4 KiB, then 32 KiB; SRAM0 4 KiB below the figure (?).
    {"11E66", 0x0000DCC1, 0, false, 64, 12, 16, SectorTable::kK, Family::kLpc11xx, 8,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11E67", 0x0000BC81, 0, false, 128, 20, 25, SectorTable::kK, Family::kLpc11xx, 16,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11E68", 0x00007C01, 0, false, 256, 36, 29, SectorTable::kK, Family::kLpc11xx, 32,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11U66", 0x0000DCC8, 0, false, 64, 12, 16, SectorTable::kK, Family::kLpc11xx, 8,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11U67", 0x0000BC88, 0, false, 128, 20, 25, SectorTable::kK, Family::kLpc11xx, 16,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11U67", 0x0000BC80, 0, false, 128, 20, 25, SectorTable::kK, Family::kLpc11xx, 16,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11U68", 0x00007C08, 0, false, 256, 36, 29, SectorTable::kK, Family::kLpc11xx, 32,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    {"11U68", 0x00007C00, 0, false, 256, 36, 29, SectorTable::kK, Family::kLpc11xx, 32,
     "UM10732 not at hand: another tool's table (?: SRAM0 split); agrees with korvane's table only by copying"},
    // LPC122x: uniform 4 KiB sectors over the whole flash, one per 4 KiB of
    // its size (UM10441 was not retrieved: the layout is unconfirmed (?));
    // SRAM by the ordering code, /1xx 4 KiB and /3xx 8 KiB (?).
    {"1224.../101", 0x3640C02B, 0, false, 32, 4, 8, SectorTable::kB, Family::kLpc12xx, 0,
     "UM10441 not retrieved (?: sectors, SRAM by ordering code); agrees with korvane's table only by copying"},
    {"1224.../121", 0x3642C02B, 0, false, 48, 4, 12, SectorTable::kB, Family::kLpc12xx, 0,
     "UM10441 not retrieved (?: sectors, SRAM by ordering code); agrees with korvane's table only by copying"},
    {"1225.../301", 0x3650002B, 0, false, 64, 8, 16, SectorTable::kB, Family::kLpc12xx, 0,
     "UM10441 not retrieved (?: sectors, SRAM by ordering code); agrees with korvane's table only by copying"},
    {"1225.../321", 0x3652002B, 0, false, 80, 8, 20, SectorTable::kB, Family::kLpc12xx, 0,
     "UM10441 not retrieved (?: sectors, SRAM by ordering code); agrees with korvane's table only by copying"},
    {"1226", 0x3660002B, 0, false, 96, 8, 24, SectorTable::kB, Family::kLpc12xx, 0,
     "UM10441 not retrieved (?: sectors, SRAM by ordering code); agrees with korvane's table only by copying"},
    {"1227", 0x3670002B, 0, false, 128, 8, 32, SectorTable::kB, Family::kLpc12xx, 0,
     "UM10441 not retrieved (?: sectors, SRAM by ordering code); agrees with korvane's table only by copying"},
    {"1311", 0x2C42502B, 0, false, 8, 4, 2, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1311/01", 0x1816902B, 0, false, 8, 4, 2, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1313", 0x2C40102B, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1313/01", 0x1830102B, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1315", 0x3A010523, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1316", 0x1A018524, 0, false, 48, 8, 12, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1317", 0x1A020525, 0, false, 64, 8, 16, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1342", 0x3D01402B, 0, false, 16, 4, 4, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1343", 0x3D00002B, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1345", 0x28010541, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1346", 0x08018542, 0, false, 48, 8, 12, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1347", 0x08020543, 0, false, 64, 8, 16, SectorTable::kC, Family::kLpc13xx, 0,
     "UM10375/UM10524 ISP chapters, part IDs; datasheet sizes"},
    {"1751", 0x25001118, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1751", 0x25001110, 0, false, 32, 8, 8, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 part IDs; second word 0x25001110 from another tool (?); agrees with korvane's table only by copying"},  // (?)
    {"1752", 0x25001121, 0, false, 64, 16, 16, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1754", 0x25011722, 0, false, 128, 32, 18, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1756", 0x25011723, 0, false, 256, 32, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1758", 0x25013F37, 0, false, 512, 64, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1759", 0x25113737, 0, false, 512, 64, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1763", 0x26012033, 0, false, 256, 64, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1764", 0x26011922, 0, false, 128, 32, 18, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1765", 0x26013733, 0, false, 256, 64, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1766", 0x26013F33, 0, false, 256, 64, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1767", 0x26012837, 0, false, 512, 64, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1768", 0x26013F37, 0, false, 512, 64, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1769", 0x26113F37, 0, false, 512, 64, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10360 ISP chapter, part IDs; local SRAM per datasheet"},
    {"1774", 0x27011132, 0, false, 128, 40, 18, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1776", 0x27191F43, 0, false, 256, 80, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1777", 0x27193747, 0, false, 512, 96, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1778", 0x27193F47, 0, false, 512, 96, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1785", 0x281D1743, 0, false, 256, 80, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1786", 0x281D1F43, 0, false, 256, 80, 22, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1787", 0x281D3747, 0, false, 512, 96, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    {"1788", 0x281D3F47, 0, false, 512, 96, 30, SectorTable::kC, Family::kLpc17xx, 0,
     "UM10470 ISP chapter, part IDs; datasheet SRAM split"},
    // LPC40xx: as LPC177x/8x; up to 64 KiB at 0x10000000 (?).
    {"4072", 0x47011121, 0, false, 64, 16, 16, SectorTable::kC, Family::kLpc17xx, 16,
     "UM10562 not at hand: another tool's words (?: local SRAM); agrees with korvane's table only by copying"},
    {"4074", 0x47011132, 0, false, 128, 32, 18, SectorTable::kC, Family::kLpc17xx, 32,
     "UM10562 not at hand: another tool's words (?: local SRAM); agrees with korvane's table only by copying"},
    {"4076", 0x47191F43, 0, false, 256, 64, 22, SectorTable::kC, Family::kLpc17xx, 64,
     "UM10562 not at hand: another tool's words (?: local SRAM); agrees with korvane's table only by copying"},
    {"4078", 0x47193F47, 0, false, 512, 96, 30, SectorTable::kC, Family::kLpc17xx, 64,
     "UM10562 not at hand: another tool's words (?: local SRAM); agrees with korvane's table only by copying"},
    {"4088", 0x481D3F47, 0, false, 512, 96, 30, SectorTable::kC, Family::kLpc17xx, 64,
     "UM10562 not at hand: another tool's words (?: local SRAM); agrees with korvane's table only by copying"},
    {"1810", 0xF00B1B3F, 0x00, true, 0, 32, 0, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1812", 0xF00BDB3F, 0x80, true, 512, 32, 15, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1813", 0xF00BDB3F, 0x44, true, 512, 32, 11, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1815", 0xF001DB3F, 0x22, true, 768, 32, 13, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1817", 0xF001DB3F, 0x00, true, 1024, 32, 15, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1820", 0xF00A9B3C, 0x00, true, 0, 32, 0, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1822", 0xF00BDB3C, 0x80, true, 512, 32, 15, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1823", 0xF00BDB3C, 0x44, true, 512, 32, 11, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1825", 0xF001DB3C, 0x22, true, 768, 32, 13, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1827", 0xF001DB3C, 0x00, true, 1024, 32, 15, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 part-ID table not retrieved (?: first word, by the LPC43xx pattern); banks by the second word as UM10503; agrees with korvane's table only by copying"},
    {"1830", 0xF0009A30, 0x00, true, 0, 32, 0, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1833", 0xF001DA30, 0x44, true, 512, 32, 11, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1837", 0xF001DA30, 0x00, true, 1024, 32, 15, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1850", 0xF0009830, 0x00, true, 0, 32, 0, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1853", 0xF001D830, 0x44, true, 512, 32, 11, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"1857", 0xF001D830, 0x00, true, 1024, 32, 15, SectorTable::kD, Family::kLpc18xx, 0,
     "UM10430 ISP chapter; datasheet sizes"},
    {"2103", 0x0004FF11, 0, false, 32, 8, 8, SectorTable::kE, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2104", 0xFFF0FF12, 0, false, 128, 16, 15, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2105", 0xFFF0FF22, 0, false, 128, 32, 15, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2106", 0xFFF0FF32, 0, false, 128, 64, 15, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2109", 0x0201FF01, 0, false, 64, 8, 8, SectorTable::kG, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2114", 0x0101FF12, 0, false, 128, 16, 15, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2119", 0x0201FF12, 0, false, 128, 16, 15, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2124", 0x0101FF13, 0, false, 256, 16, 17, SectorTable::kH, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2129", 0x0201FF13, 0, false, 256, 16, 17, SectorTable::kH, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2131", 0x0002FF01, 0, false, 32, 8, 8, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2132", 0x0002FF11, 0, false, 64, 16, 9, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2134", 0x0002FF12, 0, false, 128, 16, 11, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2136", 0x0002FF23, 0, false, 256, 32, 15, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2138", 0x0002FF25, 0, false, 512, 32, 27, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2141", 0x0402FF01, 0, false, 32, 8, 8, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2142", 0x0402FF11, 0, false, 64, 16, 9, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2144", 0x0402FF12, 0, false, 128, 16, 11, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2146", 0x0402FF23, 0, false, 256, 40, 15, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2148", 0x0402FF25, 0, false, 512, 40, 27, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10139 ISP chapter, part IDs; datasheet sizes"},
    {"2194", 0x0301FF13, 0, false, 256, 16, 17, SectorTable::kH, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2210", 0x0301FF12, 0, false, 0, 16, 0, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2212", 0x0401FF12, 0, false, 128, 16, 15, SectorTable::kF, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2214", 0x0601FF13, 0, false, 256, 16, 17, SectorTable::kH, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2292", 0x0401FF13, 0, false, 256, 16, 17, SectorTable::kH, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2294", 0x0501FF13, 0, false, 256, 16, 17, SectorTable::kH, Family::kLpc2xxx, 0,
     "UM10114/UM10139 ISP chapters, part IDs; datasheet sizes"},
    {"2361", 0x1600F701, 0, false, 128, 34, 11, SectorTable::kI, Family::kLpc2xxx, 8,
     "UM10211; LPC2361/62 product page: 8 kB local SRAM + 16 + 8 + 2"},
    {"2362", 0x1600FF22, 0, false, 128, 58, 11, SectorTable::kI, Family::kLpc2xxx, 32,
     "UM10211; LPC2361/62 product page: 32 kB local SRAM + 16 + 8 + 2"},
    {"2364", 0x0603FB02, 0, false, 128, 34, 11, SectorTable::kI, Family::kLpc2xxx, 8,
     "UM10211; LPC2361/62 product page: 8 kB local SRAM + 16 + 8 + 2"},
    {"2364", 0x1600F902, 0, false, 128, 34, 11, SectorTable::kI, Family::kLpc2xxx, 8,
     "UM10211; LPC2361/62 product page: 8 kB local SRAM + 16 + 8 + 2"},
    {"2365", 0x1600E823, 0, false, 256, 58, 15, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2366", 0x0603FB23, 0, false, 256, 58, 15, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2366", 0x1600F923, 0, false, 256, 58, 15, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2367", 0x1600E825, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2368", 0x0603FB25, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2368", 0x1600F925, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2377", 0x1700E825, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2378", 0x0703FF25, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2378", 0x1600FD25, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2378", 0x1700FD25, 0, false, 512, 58, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2387", 0x1700FF35, 0, false, 512, 98, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2387", 0x1800F935, 0, false, 512, 98, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2388", 0x1800FF35, 0, false, 512, 98, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10211 ISP chapter, part IDs; datasheet SRAM split"},
    {"2420", 0x1200E731, 0, false, 0, 98, 0, SectorTable::kI, Family::kLpc2xxx, 64,
     "UM10237 Table 639 (ID); RAM as LPC2460 (?: RAM); agrees with korvane's table only by copying"},
    {"2458", 0x1500FF35, 0, false, 512, 98, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10237 ISP chapter, part IDs; datasheet SRAM split"},
    {"2460", 0x1600FF30, 0, false, 0, 98, 0, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10237 ISP chapter, part IDs; datasheet SRAM split"},
    {"2468", 0x1600FF35, 0, false, 512, 98, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10237 ISP chapter, part IDs; datasheet SRAM split"},
    {"2470", 0x1701FF30, 0, false, 0, 98, 0, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10237 ISP chapter, part IDs; datasheet SRAM split"},
    {"2478", 0x1701FF35, 0, false, 512, 98, 28, SectorTable::kI, Family::kLpc2xxx, 0,
     "UM10237 ISP chapter, part IDs; datasheet SRAM split"},
    {"4310", 0xA00A8B3F, 0x00, true, 0, 168, 0, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4312", 0xA00BCB3F, 0x80, true, 512, 104, 15, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4313", 0xA00BCB3F, 0x44, true, 512, 104, 11, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4315", 0xA001CB3F, 0x22, true, 768, 136, 13, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4317", 0xA001CB3F, 0x00, true, 1024, 136, 15, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4320", 0xA0008B3C, 0x00, true, 0, 200, 0, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4322", 0xA00BCB3C, 0x80, true, 512, 104, 15, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4323", 0xA00BCB3C, 0x44, true, 512, 104, 11, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4325", 0xA001CB3C, 0x22, true, 768, 136, 13, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4327", 0xA001CB3C, 0x00, true, 1024, 136, 15, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4330", 0xA0000A30, 0x00, true, 0, 264, 0, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4333", 0xA001CA30, 0x44, true, 512, 512, 11, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4337", 0xA001CA30, 0x00, true, 1024, 512, 15, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4350", 0xA0000830, 0x00, true, 0, 264, 0, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4353", 0xA001C830, 0x44, true, 512, 512, 11, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
    {"4357", 0xA001C830, 0x00, true, 1024, 512, 15, SectorTable::kD, Family::kLpc43xx, 0,
     "UM10503 ISP chapter, part IDs (second word: banks)"},
};
// clang-format on

constexpr bool PartsAreConsistent() {
  // Runs at compile time over each row. Any broken rule fails the static_assert below with its
  // message, naming the kinds of fault checked rather than the row.
  for (const LpcPart& part : kParts) {
    if (part.id == 0) return false;
    // A row carries a second ID word exactly when its family is a two-bank one. A two-bank
    // family's row without a second word, or another family's row with one, fails the build.
    const bool two_bank = TraitsOf(part.family).two_banks;
    if (part.two_words != two_bank) return false;
    // The second word must fit in one byte, which is also how the part list prints it (two hex
    // digits).
    if (part.id2 > 0xFF) return false;
    // A part may not claim more sectors than its layout lists, so GeometryOf always finds
    // sector_count entries to copy. LPC11U37 uses all 32 entries of layout B, the most a layout-B
    // row may claim.
    if (part.sector_count > EntriesOf(part.sector_table)) return false;
    // Every row must say where its figures come from; an empty source string fails the build.
    if (part.source.empty()) return false;
  }
  return true;
}

// Reduces a product name to a comparison key: text inside parentheses is dropped, dots are
// dropped, letters are upper-cased, and a leading LPC is cut off. So "11U14(FBD,FET)48/201"
// becomes "11U1448/201", "1114.../102" becomes "1114/102", and "lpc1114" becomes "1114".
std::string NormalizedName(std::string_view text) {
  std::string out;
  // Nesting depth is counted, so "(a(b)c)" is dropped whole. A ')' without its '(' is dropped and
  // leaves the depth at 0, while a '(' never closed drops everything after it.
  int depth = 0;
  for (char c : text) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (depth == 0 && c != '.') {
      // toupper gets the char through unsigned char because a negative char value, which bytes
      // above 0x7F are where char is signed, is undefined behaviour for it.
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  // The cut comes after filtering and upper-casing, so "lpc.1114" loses its prefix as well. Only a
  // leading LPC is removed; one further inside the text stays.
  if (out.starts_with("LPC")) out.erase(0, 3);
  return out;
}

// Reads text as a 32-bit ID word. With a 0x or 0X prefix it is hexadecimal, otherwise decimal, so
// "0x2500102B" and "620761131" give the same word.
std::optional<std::uint32_t> ParseId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  // Read into 64 bits so that the explicit limit below refuses values such as 0x100000000; text
  // beyond 64 bits makes from_chars itself report an error.
  std::uint64_t value = 0;
  const char* last = text.data() + text.size();
  // from_chars takes no prefix, sign or leading space of its own, which is why the 0x was stripped
  // above; end marks where reading stopped.
  auto [end, error] = std::from_chars(text.data(), last, value, base);
  // Refused: nothing after the prefix (as in "0x"), text that does not start with a digit,
  // trailing characters such as the "ab" in decimal "12ab", and values above 0xFFFFFFFF.
  if (text.empty() || error != std::errc{} || end != last || value > 0xFFFFFFFFu) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

static_assert(TraitsInEnumOrder(), "kFamilyTraits rows must follow the Family order");
static_assert(PartsAreConsistent(), "part rows: id 0, second words, sector counts or sources wrong");
// Pins the row count, so adding or removing a part means changing this number too, and a row lost
// in an edit fails the build.
static_assert(std::size(kParts) == 222);

// A view of the static table, valid for the whole program and in table order; the part list prints
// the rows in this order.
std::span<const LpcPart> AllLpcParts() { return kParts; }

// Bytes in one bank: the sum of the sector sizes GeometryOf kept. For example, 524288 (512 KiB)
// for a 15-sector part on layout D, and 0 when there are no sectors.
std::uint32_t PartGeometry::BankBytes() const {
  std::uint32_t total = 0;
  for (std::uint32_t size : sector_sizes) total += size;
  return total;
}

// Builds a part's flash and RAM picture in two steps: sector sizes and bank count from the layout,
// then RAM regions by family.
PartGeometry GeometryOf(const LpcPart& part) {
  PartGeometry geometry;
  const FamilyTraits& traits = TraitsOf(part.family);
  for (const SectorRun& run : kSectorTables[static_cast<std::size_t>(part.sector_table)].runs) {
    for (std::uint32_t i = 0; i < run.count; ++i) {
      // Stops once sector_count sizes are in. The break leaves only the inner loop, but each later
      // run then breaks on its first step, so nothing more is added. LPC1754 (128 KiB, 18 sectors
      // on layout C) gets 16 × 4096 and then two 32768-byte sectors.
      if (geometry.sector_sizes.size() == part.sector_count) break;
      geometry.sector_sizes.push_back(run.size);
    }
  }
  const std::uint32_t bank_bytes = geometry.BankBytes();
  // No sectors means no flash, as for the flashless rows such as LPC1810 or LPC2460. No banks are
  // counted then, and a bank count of 0 is what makes the option checks refuse the options about a
  // boot ROM over flash at address 0.
  if (bank_bytes == 0) {
    geometry.sector_sizes.clear();
    geometry.bank_count = 0;
  } else if (traits.two_banks) {
    // The sector list covers one bank, so the bank count is flash size over bank size, held to 1
    // or 2. LPC1812: 512 KiB over 15 sectors totalling 512 KiB gives 1. LPC1813: 512 KiB over 11
    // sectors (8 × 8 KiB + 3 × 64 KiB = 256 KiB) gives 2. LPC1817: 1024 over 512 gives 2.
    geometry.bank_count = std::clamp<std::uint32_t>(part.flash_kib * 1024 / bank_bytes, 1, 2);
  } else {
    geometry.bank_count = 1;
  }

  // RAM regions. Most families have one block at the family's RAM start;
  // where a part splits its SRAM the ISP-relevant first block is the local
  // SRAM and the rest follows in the AHB SRAM.
  const std::uint32_t kib = 1024;
  switch (part.family) {
    // LPC177x/8x and LPC40xx are told apart from LPC175x/6x by the product's first digits. The
    // local block is local_ram_kib when a row sets it. Otherwise it is 64 KiB on LPC177x/8x/40xx
    // with 80 KiB or more, and 32 KiB below that. Otherwise it is half the RAM from 32 KiB up, or
    // else all of it.
    case Family::kLpc17xx: {
      const bool lpc177x = part.product.starts_with("177") || part.product.starts_with("178") ||
                           part.product.starts_with("40");
      std::uint32_t local = part.ram_kib;
      if (part.local_ram_kib != 0) {
        local = part.local_ram_kib;
      } else if (lpc177x) {
        local = part.ram_kib >= 80 ? 64 : 32;
      } else if (part.ram_kib >= 32) {
        local = part.ram_kib / 2;
      }
      // The local block always comes first in the region list, even when it is the only block.
      geometry.ram.push_back({traits.ram_start, local * kib});
      // Whatever RAM is left becomes one more block, whose base depends on the sub-family. LPC1768
      // (64 KiB) gets 32 local plus 32 at 0x2007C000. LPC1778 (96) gets 64 plus 32 at 0x20000000,
      // and LPC1774 (40) gets 32 plus 8. LPC1752 (16) and LPC4074 (local 32 of 32) keep a single
      // block.
      if (part.ram_kib > local) {
        geometry.ram.push_back({lpc177x ? 0x20000000u : 0x2007C000u, (part.ram_kib - local) * kib});
      }
      break;
    }
    // Up to three blocks: one at the family's RAM start, one at 0x10080000, and the rest at
    // 0x20000000. Parts with flash use 32 + 40 KiB. Flashless parts with 264 KiB or more use 128 +
    // 72, and other flashless ones above 32 KiB use 96 + 40.
    case Family::kLpc18xx:
    case Family::kLpc43xx: {
      std::uint32_t first = 32;
      std::uint32_t second = 40;
      if (part.flash_kib == 0 && part.ram_kib >= 264) {
        first = 128;
        second = 72;
      } else if (part.flash_kib == 0 && part.ram_kib > 32) {
        first = 96;
      }
      // Clamping the first block, then the second against what is left, keeps ram_kib - first from
      // going below zero. LPC1810 (flashless, 32 KiB) gets one 32 KiB block. LPC4330 (264) gets
      // 128 + 72 + 64, LPC4310 (168) gets 96 + 40 + 32, and LPC4333 (512) gets 32 + 40 + 440.
      first = std::min(first, part.ram_kib);
      second = std::min(second, part.ram_kib - first);
      geometry.ram.push_back({traits.ram_start, first * kib});
      if (second > 0) geometry.ram.push_back({0x10080000, second * kib});
      if (part.ram_kib > first + second) {
        geometry.ram.push_back({0x20000000, (part.ram_kib - first - second) * kib});
      }
      break;
    }
    // The halving loop gives 32 for LPC2378's 58 KiB, leaving 26 KiB at 0x7FD00000. It gives 64
    // for LPC2388's 98 KiB and 16 for LPC2104's 16 KiB. With ram_kib 0 it would end at 0.
    case Family::kLpc2xxx: {
      // Local SRAM is the largest power of two up to 64 KiB; USB and
      // Ethernet RAM of the bigger parts are not used by the ISP.
      std::uint32_t local = 64;
      while (local > part.ram_kib) local /= 2;
      // A row's own local size replaces the power-of-two rule. LPC2361 gets 8 KiB local of 34,
      // leaving 26 at 0x7FD00000, and LPC2420 gets 64 of 98.
      if (part.local_ram_kib != 0) local = part.local_ram_kib;
      geometry.ram.push_back({traits.ram_start, local * kib});
      if (part.ram_kib > local) {
        geometry.ram.push_back({0x7FD00000, (part.ram_kib - local) * kib});
      }
      break;
    }
    // Families not handled above, such as LPC8xx, LPC11xx, LPC12xx and LPC13xx, have one block
    // unless the row sets a smaller local size, the rest then going to 0x20000000. LPC11U12 (6
    // KiB, local 4) gets 4 + 2, LPC11E68 (36, local 32) gets 32 + 4, and LPC1343 gets one 8 KiB
    // block.
    default: {
      // LPC11U6x/E6x: SRAM1 and USB SRAM lie elsewhere.
      const std::uint32_t local = part.local_ram_kib != 0 ? part.local_ram_kib : part.ram_kib;
      geometry.ram.push_back({traits.ram_start, local * kib});
      if (part.ram_kib > local) {
        geometry.ram.push_back({0x20000000, (part.ram_kib - local) * kib});
      }
      break;
    }
  }
  return geometry;
}

// LPC84x rows (products 844 and 845) get a fixed floor of their own. Every other part, other
// LPC8xx ones included, takes its family's value.
std::uint32_t Crp1WriteFloorOf(const LpcPart& part) {
  if (part.family == Family::kLpc8xx && part.product.starts_with("84")) {
    return 0x10000600;
  }
  return TraitsOf(part.family).crp1_write_floor;
}

// The LPC2xxx parts on layouts F, G and H (LPC2104 to LPC2129, LPC2194, LPC2210 to LPC2294) follow
// kCopyLpc21Old. LPC2103 on layout E and the layout-I parts keep their family's rules.
CopyRules CopyRulesOf(const LpcPart& part) {
  if (part.family == Family::kLpc2xxx &&
      (part.sector_table == SectorTable::kF || part.sector_table == SectorTable::kG ||
       part.sector_table == SectorTable::kH)) {
    return kCopyLpc21Old;
  }
  return TraitsOf(part.family).copy;
}

// Looks up in three passes and returns a copy of the first matching row: by ID word, then by exact
// normalised name, then by the normalised name's part before '/'. Rows sharing a first ID word
// (LPC1812 and LPC1813 both have 0xF00BDB3F) or a name (the five "804" rows) cannot be told apart
// here; the earlier row wins.
std::optional<LpcPart> FindLpcPart(std::string_view name_or_id) {
  // Text that reads as a number is tried as an ID first, so "1114" is the decimal word 1114. Only
  // when no row has that word does the name search run.
  if (auto id = ParseId(name_or_id)) {
    for (const LpcPart& part : kParts) {
      // Only the first word is compared; id2 plays no part in lookup.
      if (part.id == *id) return part;
    }
  }
  const std::string wanted = NormalizedName(name_or_id);
  // Input that normalises to nothing, such as "LPC" or "(x)", finds no part.
  if (wanted.empty()) return std::nullopt;
  // The exact pass runs before the prefix pass so that a full ordering code wins. "LPC1112/102"
  // finds the 0x2524D02B row, while "LPC1112" alone falls through to the first "1112.../101" row.
  for (const LpcPart& part : kParts) {
    if (NormalizedName(part.product) == wanted) return part;
  }
  // "LPC1114" matches the first "1114.../xxx" row.
  for (const LpcPart& part : kParts) {
    const std::string name = NormalizedName(part.product);
    // find returns npos when there is no '/', and substr then keeps the whole name, so rows
    // without an ordering code such as "1343" are compared whole in this pass as well.
    if (name.substr(0, name.find('/')) == wanted) return part;
  }
  return std::nullopt;
}

// Keeps the product as stored, dots and brackets included, so "1114.../102" shows as
// "LPC1114.../102". NormalizedName strips those again, so FindLpcPart takes a displayed name back
// to the first row with that key.
std::string DisplayName(const LpcPart& part) { return "LPC" + std::string(part.product); }

}  // namespace korvane::sim
