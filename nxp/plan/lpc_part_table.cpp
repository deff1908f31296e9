/*
 * Describes each known LPC part by its identification words and checks, while the file compiles,
 * that every row obeys the rules the programming code depends on. Each row joins a part's
 * identification word (and, on LPC18xx/43xx, the low byte of a second word) to its product name,
 * flash and RAM sizes, sector layout, largest copy size, family and RAM placement. Row 0 is the
 * empty entry for an unrecognised part. Sector layouts are shared arrays that SectorTable builds
 * from runs of equal sectors. SearchRowsById and SearchRowsByIds scan from the last row back, so a
 * later duplicate wins; the exported functions wrap them, substitute row 0 for no match, or turn a
 * row pointer back into its index. The static_asserts test every row against the sector tables,
 * the RAM map from lpc_ram_layout.h and the searches themselves, so a row that breaks a rule stops
 * the build.
 */
#include "nxp/plan/lpc_part_table.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "nxp/plan/lpc_ram_layout.h"

namespace korvane {

namespace {

// Builds a sector-size table from runs of equal sectors, lowest sector first.
struct SectorRun {
  // Number of consecutive sectors of this size; the counts of all runs must add up to the table's
  // N.
  std::size_t count;
  // Size of each sector in the run, in bytes.
  std::uint32_t size;
};

// Lays the runs out in order into an N-entry array, so {16, 4 KiB} followed by {14, 32 KiB} gives
// entries 0..15 of 4096 and entries 16..29 of 32768. Every use initialises a constexpr variable,
// so it is evaluated at compile time.
template <std::size_t N>
constexpr std::array<std::uint32_t, N> SectorTable(std::initializer_list<SectorRun> runs) {
  std::array<std::uint32_t, N> sizes{};
  // Index of the next entry to fill; after the loops it equals the total of all run counts.
  std::size_t next = 0;
  for (const SectorRun& run : runs) {
    for (std::size_t i = 0; i < run.count; ++i) {
      sizes[next++] = run.size;
    }
  }
  // When the runs stop short of N, evaluation reaches the throw, which cannot be evaluated in a
  // constant expression, so the constexpr table fails to compile. Runs that overrun N also fail at
  // compile time, because writing past the array is not a constant expression either.
  return next == N ? sizes : throw "sector runs do not fill the table";
}

// Bytes per KiB, used to build the sector sizes and to turn FlashKiB into bytes for the coverage
// check.
constexpr std::uint32_t kKiB = 1024;

// LPC8xx: 1 KiB sectors.
constexpr auto kSectorTableA = SectorTable<32>({{32, 1 * kKiB}});
// LPC11xx, LPC11Cxx, LPC11Exx, LPC11Uxx, LPC12xx: 4 KiB sectors.
constexpr auto kSectorTableB = SectorTable<32>({{32, 4 * kKiB}});
// LPC13xx, LPC17xx: sixteen 4 KiB sectors, then 32 KiB sectors.
constexpr auto kSectorTableC = SectorTable<30>({{16, 4 * kKiB}, {14, 32 * kKiB}});
// LPC18xx, LPC43xx flash bank A: eight 8 KiB sectors, then 64 KiB sectors.
constexpr auto kSectorTableD = SectorTable<15>({{8, 8 * kKiB}, {7, 64 * kKiB}});
// LPC2103.
constexpr auto kSectorTableE = SectorTable<8>({{8, 4 * kKiB}});
// LPC2104/2105/2106, LPC2114/2119, LPC2210/2212.
constexpr auto kSectorTableF = SectorTable<15>({{15, 8 * kKiB}});
// LPC2109.
constexpr auto kSectorTableG = SectorTable<8>({{8, 8 * kKiB}});
// LPC2124/2129, LPC2194, LPC2214, LPC2292/2294.
constexpr auto kSectorTableH = SectorTable<17>({{8, 8 * kKiB}, {2, 64 * kKiB}, {7, 8 * kKiB}});
// LPC213x/214x, LPC23xx, LPC24xx.
constexpr auto kSectorTableI = SectorTable<28>({{8, 4 * kKiB}, {14, 32 * kKiB}, {6, 4 * kKiB}});
// LPC84x: 1 KiB sectors.
constexpr auto kSectorTableJ = SectorTable<64>({{64, 1 * kKiB}});
// LPC11U6x, LPC11E6x: 24 sectors of 4 KiB, then 32 KiB sectors.
constexpr auto kSectorTableK = SectorTable<29>({{24, 4 * kKiB}, {5, 32 * kKiB}});

}  // namespace

// Several parts share an identification word; the row later in the table is
// the one reported (see the searches). Parts without flash have FlashKiB 0
// and SectorCount 0: only an image that lies wholly in their RAM can be
// downloaded to them.
constexpr std::array<LpcPartEntry, kLpcPartTableSize> LpcPartTable = {{
    {},  // 0: unrecognised part
    // 1 KiB of RAM: from the CRP1 floor at 0x10000300 to the ROM's work area
    // in the top 32 bytes only 128-byte blocks fit.
    {0x00008100, 0x00, 0, "810M021FN8", 4, 1, 4, 128, kSectorTableA, ChipVariant::Lpc8xx, 1},  // 1
    {0x00008110, 0x00, 0, "811M001FDH16", 8, 2, 8, 1024, kSectorTableA, ChipVariant::Lpc8xx, 2},  // 2
    {0x00008120, 0x00, 0, "812M101FDH16", 16, 4, 16, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 3
    {0x00008121, 0x00, 0, "812M101FD20", 16, 4, 16, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 4
    {0x00008122, 0x00, 0, "812M101FDH20", 16, 4, 16, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 5
    {0x00008241, 0x00, 0, "824M201JHI33", 32, 8, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 8},  // 6
    {0x00008221, 0x00, 0, "822M101JHI33", 16, 4, 16, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 7
    {0x00008242, 0x00, 0, "824M201JDH20", 32, 8, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 8},  // 8
    {0x00008222, 0x00, 0, "822M101JDH20", 16, 4, 16, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 9
    {0x00008040, 0x00, 0, "804", 32, 4, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 10
    {0x00008041, 0x00, 0, "804", 32, 4, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 11
    {0x00008042, 0x00, 0, "804", 32, 4, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 12
    {0x00008043, 0x00, 0, "804", 32, 4, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 13
    {0x00008044, 0x00, 0, "804", 32, 4, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 4},  // 14
    {0x00008441, 0x00, 0, "844", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 15
    {0x00008442, 0x00, 0, "844", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 16
    {0x00008443, 0x00, 0, "844", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 17
    {0x00008444, 0x00, 0, "844", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 18
    {0x00008451, 0x00, 0, "845", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 19
    {0x00008452, 0x00, 0, "845", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 20
    {0x00008453, 0x00, 0, "845", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 21
    {0x00008454, 0x00, 0, "845", 64, 16, 64, 1024, kSectorTableJ, ChipVariant::Lpc8xx, 16, 0x10000800},  // 22
    {0x00008A04, 0x00, 0, "8N04", 32, 8, 32, 1024, kSectorTableA, ChipVariant::Lpc8xx, 8},  // 23
    {0x2500102B, 0x00, 0, "1102", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 24
    {0x0A07102B, 0x00, 0, "1110.../002", 4, 1, 1, 256, kSectorTableB, ChipVariant::Lpc11xx, 1, 0x10000000},  // 25
    {0x1A07102B, 0x00, 0, "1110.../002", 4, 1, 1, 256, kSectorTableB, ChipVariant::Lpc11xx, 1, 0x10000000},  // 26
    {0x0A16D02B, 0x00, 0, "1111.../002", 8, 2, 2, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 27
    {0x1A16D02B, 0x00, 0, "1111.../002", 8, 2, 2, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 28
    {0x041E502B, 0x00, 0, "1111.../101", 8, 2, 2, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 29
    {0x2516D02B, 0x00, 0, "1111.../102", 8, 2, 2, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 30
    {0x00010013, 0x00, 0, "1111.../103", 8, 2, 2, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 31
    {0x0416502B, 0x00, 0, "1111.../201", 8, 4, 2, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 32
    {0x2516902B, 0x00, 0, "1111.../202", 8, 4, 2, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 33
    {0x00010012, 0x00, 0, "1111.../203", 8, 4, 2, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 34
    {0x042D502B, 0x00, 0, "1112.../101", 16, 2, 4, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 35
    {0x2524D02B, 0x00, 0, "1112.../102", 16, 2, 4, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 36
    {0x0A24902B, 0x00, 0, "1112.../102", 16, 4, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 37
    {0x1A24902B, 0x00, 0, "1112.../102", 16, 4, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 38
    {0x00020023, 0x00, 0, "1112.../103", 16, 2, 4, 512, kSectorTableB, ChipVariant::Lpc11xx, 2},  // 39
    {0x0425502B, 0x00, 0, "1112.../201", 16, 4, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 40
    {0x2524902B, 0x00, 0, "1112.../202", 16, 4, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 41
    {0x00020022, 0x00, 0, "1112.../203", 16, 4, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 42
    {0x0434502B, 0x00, 0, "1113.../201", 24, 4, 6, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 43
    {0x2532902B, 0x00, 0, "1113.../202", 24, 4, 6, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 44
    {0x00030032, 0x00, 0, "1113.../203", 24, 4, 6, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 45
    {0x0434102B, 0x00, 0, "1113.../301", 24, 8, 6, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 46
    {0x2532102B, 0x00, 0, "1113.../302", 24, 8, 6, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 47
    {0x00030030, 0x00, 0, "1113.../303", 24, 8, 6, 1024, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 48
    {0x0A40902B, 0x00, 0, "1114.../102", 32, 4, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 49
    {0x1A40902B, 0x00, 0, "1114.../102", 32, 4, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 50
    {0x0444502B, 0x00, 0, "1114.../201", 32, 4, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 51
    {0x2540902B, 0x00, 0, "1114.../202", 32, 4, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 52
    {0x00040042, 0x00, 0, "1114.../203", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 53
    {0x0444102B, 0x00, 0, "1114.../301", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 54
    {0x2540102B, 0x00, 0, "1114.../302", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 55
    {0x00040040, 0x00, 0, "1114.../303", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 56
    {0x00040060, 0x00, 0, "1114.../323", 48, 8, 12, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 57
    {0x00040070, 0x00, 0, "1114.../333", 56, 8, 14, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 58
    {0x00050080, 0x00, 0, "1115.../303", 64, 8, 16, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 59
    {0x1421102B, 0x00, 0, "11C12.../301", 16, 8, 4, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 60
    {0x1440102B, 0x00, 0, "11C14.../301", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 61
    {0x1431102B, 0x00, 0, "11C22.../301", 16, 8, 4, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 62
    {0x1430102B, 0x00, 0, "11C24.../301", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 63
    {0x293E902B, 0x00, 0, "11E11FHN33/101", 8, 4, 2, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 64
    // LPC11E12: 6 KiB as 4 KiB SRAM0 and 2 KiB SRAM1 elsewhere, by its
    // siblings; planned for the 4 KiB at 0x10000000, in copies of 1024.
    {0x2954502B, 0x00, 0, "11E12FBD48/201", 16, 6, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 65
    {0x296A102B, 0x00, 0, "11E13FBD48/301", 24, 8, 6, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 66
    {0x2980102B, 0x00, 0, "11E14(FHN33,FBD48,FBD64)/401", 32, 10, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 67
    {0x00009C41, 0x00, 0, "11E36(FBD64,FHN33)/501", 96, 12, 24, 4096, kSectorTableB, ChipVariant::Lpc11xx, 12},  // 68
    {0x00007C45, 0x00, 0, "11E37HFBD64/401", 128, 10, 32, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 69
    {0x00007C41, 0x00, 0, "11E37(FBD48,FBD64)/501", 128, 12, 32, 4096, kSectorTableB, ChipVariant::Lpc11xx, 12},  // 70
    // LPC11U12/13/14: 4 KiB main SRAM at 0x10000000 and 2 KiB USB SRAM
    // elsewhere: copies of 1024 from 0x10000300 end below the ROM's top area.
    {0x095C802B, 0x00, 0, "11U12(FHN33,FBD48)/201", 16, 6, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 71
    {0x295C802B, 0x00, 0, "11U12(FHN33,FBD48)/201", 16, 6, 4, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 72
    {0x097A802B, 0x00, 0, "11U13FBD48/201", 24, 6, 6, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 73
    {0x297A802B, 0x00, 0, "11U13FBD48/201", 24, 6, 6, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 74
    {0x0998802B, 0x00, 0, "11U14FHN33/201", 32, 6, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 75
    {0x2998802B, 0x00, 0, "11U14(FHN,FHI)33/201", 32, 6, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 76
    {0x0998802B, 0x00, 0, "11U14(FBD,FET)48/201", 32, 6, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 77
    {0x2998802B, 0x00, 0, "11U14(FBD,FET)48/201", 32, 6, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 78
    {0x2972402B, 0x00, 0, "11U23FBD48/301", 24, 8, 6, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 79
    {0x2988402B, 0x00, 0, "11U24(FHI33,FBD48,FET48)/301", 32, 8, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 80
    {0x2980002B, 0x00, 0, "11U24(FHN33,FBD48,FBD64)/401", 32, 10, 8, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 81
    {0x0003D440, 0x00, 0, "11U34(FHN33,FBD48)/311", 40, 8, 10, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 82
    {0x0001CC40, 0x00, 0, "11U34(FHN33,FBD48)/421", 48, 10, 12, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 83
    {0x0001BC40, 0x00, 0, "11U35(FHN33,FBD48,FBD64)/401", 64, 10, 16, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 84
    {0x0000BC40, 0x00, 0, "11U35(FHI33,FET48)/501", 64, 12, 16, 4096, kSectorTableB, ChipVariant::Lpc11xx, 12},  // 85
    {0x00019C40, 0x00, 0, "11U36(FBD48,FBD64)/401", 96, 10, 24, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 86
    {0x00017C40, 0x00, 0, "11U37FBD48/401", 128, 10, 32, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 87
    {0x00007C44, 0x00, 0, "11U37HFBD64/401", 128, 10, 32, 4096, kSectorTableB, ChipVariant::Lpc11xx, 10},  // 88
    {0x00007C40, 0x00, 0, "11U37FBD64/501", 128, 12, 32, 4096, kSectorTableB, ChipVariant::Lpc11xx, 12},  // 89
    {0x0000DCC1, 0x00, 0, "11E66", 64, 12, 16, 4096, kSectorTableK, ChipVariant::Lpc11xx, 8},  // 90
    {0x0000BC81, 0x00, 0, "11E67", 128, 20, 25, 4096, kSectorTableK, ChipVariant::Lpc11xx, 16},  // 91
    {0x00007C01, 0x00, 0, "11E68", 256, 36, 29, 4096, kSectorTableK, ChipVariant::Lpc11xx, 32},  // 92
    {0x0000DCC8, 0x00, 0, "11U66", 64, 12, 16, 4096, kSectorTableK, ChipVariant::Lpc11xx, 8},  // 93
    {0x0000BC88, 0x00, 0, "11U67", 128, 20, 25, 4096, kSectorTableK, ChipVariant::Lpc11xx, 16},  // 94
    {0x0000BC80, 0x00, 0, "11U67", 128, 20, 25, 4096, kSectorTableK, ChipVariant::Lpc11xx, 16},  // 95
    {0x00007C08, 0x00, 0, "11U68", 256, 36, 29, 4096, kSectorTableK, ChipVariant::Lpc11xx, 32},  // 96
    {0x00007C00, 0x00, 0, "11U68", 256, 36, 29, 4096, kSectorTableK, ChipVariant::Lpc11xx, 32},  // 97
    // LPC122x: 4 KiB sectors over the whole flash; SRAM as the ordering
    // codes give it (/1xx: 4 KiB, /3xx: 8 KiB). On 4 KiB of RAM a block from
    // 0x10000300 must end below the ROM's top 288 bytes: 1024-byte copies.
    {0x3640C02B, 0x00, 0, "1224.../101", 32, 4, 8, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 98
    {0x3642C02B, 0x00, 0, "1224.../121", 48, 4, 12, 1024, kSectorTableB, ChipVariant::Lpc11xx, 4},  // 99
    {0x3650002B, 0x00, 0, "1225.../301", 64, 8, 16, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 100
    {0x3652002B, 0x00, 0, "1225.../321", 80, 8, 20, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 101
    {0x3660002B, 0x00, 0, "1226", 96, 8, 24, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 102
    {0x3670002B, 0x00, 0, "1227", 128, 8, 32, 4096, kSectorTableB, ChipVariant::Lpc11xx, 8},  // 103
    {0x2C42502B, 0x00, 0, "1311", 8, 4, 2, 1024, kSectorTableC, ChipVariant::Lpc13xx, 4},  // 104
    {0x1816902B, 0x00, 0, "1311/01", 8, 4, 2, 1024, kSectorTableC, ChipVariant::Lpc13xx, 4},  // 105
    {0x2C40102B, 0x00, 0, "1313", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 106
    {0x1830102B, 0x00, 0, "1313/01", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 107
    {0x3A010523, 0x00, 0, "1315", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 108
    {0x1A018524, 0x00, 0, "1316", 48, 8, 12, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 109
    {0x1A020525, 0x00, 0, "1317", 64, 8, 16, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 110
    {0x3D01402B, 0x00, 0, "1342", 16, 4, 4, 1024, kSectorTableC, ChipVariant::Lpc13xx, 4},  // 111
    {0x3D00002B, 0x00, 0, "1343", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 112
    {0x28010541, 0x00, 0, "1345", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 113
    {0x08018542, 0x00, 0, "1346", 48, 8, 12, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 114
    {0x08020543, 0x00, 0, "1347", 64, 8, 16, 4096, kSectorTableC, ChipVariant::Lpc13xx, 8},  // 115
    {0x25001118, 0x00, 0, "1751", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc17xx, 8},  // 116
    {0x25001110, 0x00, 0, "1751", 32, 8, 8, 4096, kSectorTableC, ChipVariant::Lpc17xx, 8},  // 117
    {0x25001121, 0x00, 0, "1752", 64, 16, 16, 4096, kSectorTableC, ChipVariant::Lpc17xx, 16},  // 118
    {0x25011722, 0x00, 0, "1754", 128, 32, 18, 4096, kSectorTableC, ChipVariant::Lpc17xx, 16},  // 119
    {0x25011723, 0x00, 0, "1756", 256, 32, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 16},  // 120
    {0x25013F37, 0x00, 0, "1758", 512, 64, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 121
    {0x25113737, 0x00, 0, "1759", 512, 64, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 122
    {0x26012033, 0x00, 0, "1763", 256, 64, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 123
    {0x26011922, 0x00, 0, "1764", 128, 32, 18, 4096, kSectorTableC, ChipVariant::Lpc17xx, 16},  // 124
    {0x26013733, 0x00, 0, "1765", 256, 64, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 125
    {0x26013F33, 0x00, 0, "1766", 256, 64, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 126
    {0x26012837, 0x00, 0, "1767", 512, 64, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 127
    {0x26013F37, 0x00, 0, "1768", 512, 64, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 128
    {0x26113F37, 0x00, 0, "1769", 512, 64, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 129
    {0x27011132, 0x00, 0, "1774", 128, 40, 18, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 130
    {0x27191F43, 0x00, 0, "1776", 256, 80, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 131
    {0x27193747, 0x00, 0, "1777", 512, 96, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 132
    {0x27193F47, 0x00, 0, "1778", 512, 96, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 133
    {0x281D1743, 0x00, 0, "1785", 256, 80, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 134
    {0x281D1F43, 0x00, 0, "1786", 256, 80, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 135
    {0x281D3747, 0x00, 0, "1787", 512, 96, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 136
    {0x281D3F47, 0x00, 0, "1788", 512, 96, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 137
    {0x47011121, 0x00, 0, "4072", 64, 16, 16, 4096, kSectorTableC, ChipVariant::Lpc17xx, 16},  // 138
    {0x47011132, 0x00, 0, "4074", 128, 32, 18, 4096, kSectorTableC, ChipVariant::Lpc17xx, 32},  // 139
    {0x47191F43, 0x00, 0, "4076", 256, 64, 22, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 140
    {0x47193F47, 0x00, 0, "4078", 512, 96, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 141
    {0x481D3F47, 0x00, 0, "4088", 512, 96, 30, 4096, kSectorTableC, ChipVariant::Lpc17xx, 64},  // 142
    // LPC18xx: the low byte of the second word gives the flash banks, as on
    // LPC43xx (0x00: 2 x 512 KiB, 0x22: 2 x 384, 0x44: 2 x 256, 0x80: bank A
    // of 512 only); the first words of LPC1812..1827 follow the LPC43xx
    // pattern.
    {0xF00B1B3F, 0x00, 1, "1810", 0, 32, 0, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 143
    {0xF00BDB3F, 0x80, 1, "1812", 512, 32, 15, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 144
    {0xF00BDB3F, 0x44, 1, "1813", 512, 32, 11, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 145
    {0xF001DB3F, 0x22, 1, "1815", 768, 32, 13, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 146
    {0xF001DB3F, 0x00, 1, "1817", 1024, 32, 15, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 147
    {0xF00A9B3C, 0x00, 1, "1820", 0, 32, 0, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 148
    {0xF00BDB3C, 0x80, 1, "1822", 512, 32, 15, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 149
    {0xF00BDB3C, 0x44, 1, "1823", 512, 32, 11, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 150
    {0xF001DB3C, 0x22, 1, "1825", 768, 32, 13, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 151
    {0xF001DB3C, 0x00, 1, "1827", 1024, 32, 15, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 152
    {0xF0009A30, 0x00, 1, "1830", 0, 32, 0, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 153
    {0xF001DA30, 0x44, 1, "1833", 512, 32, 11, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 154
    {0xF001DA30, 0x00, 1, "1837", 1024, 32, 15, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 155
    {0xF0009830, 0x00, 1, "1850", 0, 32, 0, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 156
    {0xF001D830, 0x44, 1, "1853", 512, 32, 11, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 157
    {0xF001D830, 0x00, 1, "1857", 1024, 32, 15, 4096, kSectorTableD, ChipVariant::Lpc18xx, 32},  // 158
    {0x0004FF11, 0x00, 0, "2103", 32, 8, 8, 4096, kSectorTableE, ChipVariant::Lpc2xxx, 8},  // 159
    {0xFFF0FF12, 0x00, 0, "2104", 128, 16, 15, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 16},  // 160
    {0xFFF0FF22, 0x00, 0, "2105", 128, 32, 15, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 32},  // 161
    {0xFFF0FF32, 0x00, 0, "2106", 128, 64, 15, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 64},  // 162
    {0x0201FF01, 0x00, 0, "2109", 64, 8, 8, 4096, kSectorTableG, ChipVariant::Lpc2xxx, 8},  // 163
    {0x0101FF12, 0x00, 0, "2114", 128, 16, 15, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 16},  // 164
    {0x0201FF12, 0x00, 0, "2119", 128, 16, 15, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 16},  // 165
    {0x0101FF13, 0x00, 0, "2124", 256, 16, 17, 8192, kSectorTableH, ChipVariant::Lpc2xxx, 16},  // 166
    {0x0201FF13, 0x00, 0, "2129", 256, 16, 17, 8192, kSectorTableH, ChipVariant::Lpc2xxx, 16},  // 167
    {0x0002FF01, 0x00, 0, "2131", 32, 8, 8, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 8},  // 168
    {0x0002FF11, 0x00, 0, "2132", 64, 16, 9, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 16},  // 169
    {0x0002FF12, 0x00, 0, "2134", 128, 16, 11, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 16},  // 170
    {0x0002FF23, 0x00, 0, "2136", 256, 32, 15, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 171
    {0x0002FF25, 0x00, 0, "2138", 512, 32, 27, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 172
    {0x0402FF01, 0x00, 0, "2141", 32, 8, 8, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 8},  // 173
    {0x0402FF11, 0x00, 0, "2142", 64, 16, 9, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 16},  // 174
    {0x0402FF12, 0x00, 0, "2144", 128, 16, 11, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 16},  // 175
    {0x0402FF23, 0x00, 0, "2146", 256, 40, 15, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 176
    {0x0402FF25, 0x00, 0, "2148", 512, 40, 27, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 177
    {0x0301FF13, 0x00, 0, "2194", 256, 16, 17, 8192, kSectorTableH, ChipVariant::Lpc2xxx, 16},  // 178
    {0x0301FF12, 0x00, 0, "2210", 0, 16, 0, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 16},  // 179
    {0x0401FF12, 0x00, 0, "2212", 128, 16, 15, 8192, kSectorTableF, ChipVariant::Lpc2xxx, 16},  // 180
    {0x0601FF13, 0x00, 0, "2214", 256, 16, 17, 8192, kSectorTableH, ChipVariant::Lpc2xxx, 16},  // 181
    {0x0401FF13, 0x00, 0, "2292", 256, 16, 17, 8192, kSectorTableH, ChipVariant::Lpc2xxx, 16},  // 182
    {0x0501FF13, 0x00, 0, "2294", 256, 16, 17, 8192, kSectorTableH, ChipVariant::Lpc2xxx, 16},  // 183
    // LPC23xx/24xx: the RAM figure adds USB, Ethernet and battery-backed RAM
    // outside the local SRAM at 0x40000000: 34 = 8 local + 16 + 8 + 2
    // (LPC2361, LPC2364), 58 = 32 + 16 + 8 + 2, 98 = 64 + 16 + 16 + 2.
    {0x1600F701, 0x00, 0, "2361", 128, 34, 11, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 8},  // 184
    {0x1600FF22, 0x00, 0, "2362", 128, 58, 11, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 185
    {0x0603FB02, 0x00, 0, "2364", 128, 34, 11, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 8},  // 186
    {0x1600F902, 0x00, 0, "2364", 128, 34, 11, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 8},  // 187
    {0x1600E823, 0x00, 0, "2365", 256, 58, 15, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 188
    {0x0603FB23, 0x00, 0, "2366", 256, 58, 15, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 189
    {0x1600F923, 0x00, 0, "2366", 256, 58, 15, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 190
    {0x1600E825, 0x00, 0, "2367", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 191
    {0x0603FB25, 0x00, 0, "2368", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 192
    {0x1600F925, 0x00, 0, "2368", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 193
    {0x1700E825, 0x00, 0, "2377", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 194
    {0x0703FF25, 0x00, 0, "2378", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 195
    {0x1600FD25, 0x00, 0, "2378", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 196
    {0x1700FD25, 0x00, 0, "2378", 512, 58, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 32},  // 197
    {0x1700FF35, 0x00, 0, "2387", 512, 98, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 198
    {0x1800F935, 0x00, 0, "2387", 512, 98, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 199
    {0x1800FF35, 0x00, 0, "2388", 512, 98, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 200
    {0x1200E731, 0x00, 0, "2420", 0, 98, 0, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 201
    {0x1500FF35, 0x00, 0, "2458", 512, 98, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 202
    {0x1600FF30, 0x00, 0, "2460", 0, 98, 0, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 203
    {0x1600FF35, 0x00, 0, "2468", 512, 98, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 204
    {0x1701FF30, 0x00, 0, "2470", 0, 98, 0, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 205
    {0x1701FF35, 0x00, 0, "2478", 512, 98, 28, 4096, kSectorTableI, ChipVariant::Lpc2xxx, 64},  // 206
    {0xA00A8B3F, 0x00, 1, "4310", 0, 168, 0, 4096, kSectorTableD, ChipVariant::Lpc43xx, 96},  // 207
    {0xA00BCB3F, 0x80, 1, "4312", 512, 104, 15, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 208
    {0xA00BCB3F, 0x44, 1, "4313", 512, 104, 11, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 209
    {0xA001CB3F, 0x22, 1, "4315", 768, 136, 13, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 210
    {0xA001CB3F, 0x00, 1, "4317", 1024, 136, 15, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 211
    {0xA0008B3C, 0x00, 1, "4320", 0, 200, 0, 4096, kSectorTableD, ChipVariant::Lpc43xx, 96},  // 212
    {0xA00BCB3C, 0x80, 1, "4322", 512, 104, 15, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 213
    {0xA00BCB3C, 0x44, 1, "4323", 512, 104, 11, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 214
    {0xA001CB3C, 0x22, 1, "4325", 768, 136, 13, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 215
    {0xA001CB3C, 0x00, 1, "4327", 1024, 136, 15, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 216
    {0xA0000A30, 0x00, 1, "4330", 0, 264, 0, 4096, kSectorTableD, ChipVariant::Lpc43xx, 128},  // 217
    {0xA001CA30, 0x44, 1, "4333", 512, 512, 11, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 218
    {0xA001CA30, 0x00, 1, "4337", 1024, 512, 15, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 219
    {0xA0000830, 0x00, 1, "4350", 0, 264, 0, 4096, kSectorTableD, ChipVariant::Lpc43xx, 128},  // 220
    {0xA001C830, 0x44, 1, "4353", 512, 512, 11, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 221
    {0xA001C830, 0x00, 1, "4357", 1024, 512, 15, 4096, kSectorTableD, ChipVariant::Lpc43xx, 32},  // 222
}};

namespace {

// Finds the row whose identification word equals id and ignores any second word. The scan runs
// from the last row down to row 1, so among rows that share a word the latest one is returned
// (0x0998802B gives row 77, not row 75). Row 0 is never returned, and nullptr means no match.
constexpr const LpcPartEntry* SearchRowsById(std::uint64_t id) {
  // The unsigned index counts down and stops at 1 without wrapping, and stopping there keeps the
  // empty row 0 out of every result.
  for (std::size_t row = LpcPartTable.size() - 1; row > 0; --row) {
    if (LpcPartTable[row].Id == id) {
      return &LpcPartTable[row];
    }
  }
  // No row carries this word; the exported LpcPartOrUnknown turns this nullptr into row 0.
  return nullptr;
}

// The flash of an LPC18xx/43xx part as the low byte of the second "J" word
// gives it: two banks of 512, 384 or 256 KiB, or bank A alone.
struct TwoBankFlash {
  // Total flash of the part in KiB, with both banks counted together when there are two.
  std::uint32_t FlashKiB;
  // Number of sectors used in each bank, counted from the start of kSectorTableD; rows hold this
  // value in SectorCount.
  std::uint32_t SectorsPerBank;
};

// Maps the low byte of the second word to a flash size and a sector count per bank; any other byte
// yields nullopt, which the search fallback and the row checks both treat as no known geometry.
// Example: 0x22 gives 768 KiB with 13 sectors, and 13 sectors of kSectorTableD hold 8 x 8 + 5 x 64
// = 384 KiB, which is one bank of the two.
constexpr std::optional<TwoBankFlash> TwoBankFlashOf(std::uint64_t id2) {
  // Only the low byte counts, so 0x1080 is read as 0x80.
  switch (id2 & 0xFF) {
    // Two full banks: 15 sectors hold 8 x 8 + 7 x 64 = 512 KiB per bank, 1024 KiB in all.
    case 0x00:
      return TwoBankFlash{1024, 15};
    case 0x22:
      return TwoBankFlash{768, 13};
    case 0x44:
      return TwoBankFlash{512, 11};
    // Bank A alone: its 512 KiB is a single bank, so all 15 sectors are used and the sectors cover
    // the whole flash rather than half of it.
    case 0x80:
      return TwoBankFlash{512, 15};
    default:
      return std::nullopt;
  }
}

// LPC18xx and LPC43xx are the families whose rows are told apart by a second word and whose flash
// may be split over two banks.
constexpr bool IsTwoBankFamily(ChipVariant variant) {
  return variant == ChipVariant::Lpc18xx || variant == ChipVariant::Lpc43xx;
}

// A row of a two-bank family that has flash. Flashless LPC18xx/43xx rows (FlashKiB 0) carry Id2 0
// and no geometry, so they are left out of the fallback and the bank checks.
constexpr bool IsTwoBankFlashRow(const LpcPartEntry& part) {
  return IsTwoBankFamily(part.Variant) && part.FlashKiB != 0;
}

// Both words, else, for a first word of a flash part of the two-bank
// families, the last flash row of that family with the second word: the
// second word alone fixes the banks and sectors, whatever part the first
// word turns out to be.
constexpr const LpcPartEntry* SearchRowsByIds(std::uint64_t id, std::uint64_t id2) {
  // Rows store only one byte in Id2 (KnownRowsAreConsistent refuses more), so the caller's word is
  // cut to its low byte before the comparison, and higher bits never affect the result.
  const std::uint64_t id2_low = id2 & 0xFF;
  // Exact pass: the latest row with both the word and the byte, found in the same way as in
  // SearchRowsById. This pass does not read CheckId2, so a row of another family can also match
  // when its Id2 of 0 equals the byte.
  for (std::size_t row = LpcPartTable.size() - 1; row > 0; --row) {
    if (LpcPartTable[row].Id == id && LpcPartTable[row].Id2 == id2_low) {
      return &LpcPartTable[row];
    }
  }
  // Fallback: the latest row for the first word alone decides the family. That row must be a flash
  // row of LPC18xx/43xx, and the byte must be one that TwoBankFlashOf knows; otherwise there is no
  // answer.
  const LpcPartEntry* flash_row = SearchRowsById(id);
  if (flash_row == nullptr || !IsTwoBankFlashRow(*flash_row) || !TwoBankFlashOf(id2_low)) {
    return nullptr;
  }
  // Returns the latest flash row of that family that carries the byte, and this row may belong to
  // a different part. For example, 0xF001D830 with 0x22 has no exact row, the word's latest row is
  // 1857 (LPC18xx), and the scan stops at 1825, whose 768 KiB and 13 sectors are what 0x22 stands
  // for; the Id of that row differs from the word that was asked for.
  for (std::size_t row = LpcPartTable.size() - 1; row > 0; --row) {
    const LpcPartEntry& part = LpcPartTable[row];
    if (part.Variant == flash_row->Variant && IsTwoBankFlashRow(part) && part.Id2 == id2_low) {
      return &part;
    }
  }
  // Reached only if no flash row of the family carries the byte; in this table each of the four
  // known bytes appears on flash rows of both families.
  return nullptr;
}

// The product a search reports, empty for an unrecognised part: the checks
// below name the parts they expect, not rows.
constexpr std::string_view ProductOf(const LpcPartEntry* part) {
  // Reads Product as a C string, so the row passed in needs a non-null Product. Every row the
  // searches can return has one, because KnownRowsAreConsistent requires it on all rows except row
  // 0, and the searches never return row 0.
  return part != nullptr ? std::string_view(part->Product) : std::string_view();
}

// Compile-time view of SearchRowsById for the static_asserts below, which compare product names
// rather than row addresses.
constexpr std::string_view ProductOfId(std::uint64_t id) { return ProductOf(SearchRowsById(id)); }

// Compile-time view of SearchRowsByIds. A fallback result reports the product of the row that was
// found, not the product of the part the first word belongs to.
constexpr std::string_view ProductOfIds(std::uint64_t id, std::uint64_t id2) {
  return ProductOf(SearchRowsByIds(id, id2));
}

// Adds up a list of sector sizes in 64 bits, so a table of 64 large sectors cannot overflow; an
// empty span gives 0.
constexpr std::uint64_t TableTotal(std::span<const std::uint32_t> sizes) {
  std::uint64_t total = 0;
  for (const std::uint32_t size : sizes) {
    total += size;
  }
  return total;
}

// The sectors in use cover the flash: all of it, or on the two-bank parts
// one bank of half of it; on LPC2xxx at most all of it (the boot block, or
// reserved sectors, take its top).
constexpr bool SectorsCoverTheFlash(const LpcPartEntry& part) {
  // A SectorCount larger than the shared table would take first() past the end of the span, so
  // such a row is refused before the table is sliced.
  if (part.SectorCount > part.SectorSizes.size()) {
    return false;
  }
  // Bytes held by the first SectorCount sectors, which is the part's slice of the shared table.
  // Flashless rows take an empty slice and get 0, which matches their FlashKiB of 0.
  const std::uint64_t used = TableTotal(part.SectorSizes.first(part.SectorCount));
  // FlashKiB is widened first so that the product is compared with the 64-bit total in the same
  // type.
  const std::uint64_t flash = std::uint64_t{part.FlashKiB} * kKiB;
  // LPC2xxx rows may fall short of their flash: 2104 uses 15 x 8 KiB = 120 KiB of 128, and 2367
  // uses 8 x 4 + 14 x 32 + 6 x 4 = 504 KiB of 512.
  if (part.Variant == ChipVariant::Lpc2xxx) {
    return used <= flash;
  }
  // In the other families the slice must equal the flash, except that a two-bank part may cover
  // exactly half. Example: 1813 has 11 sectors of kSectorTableD, 8 x 8 + 3 x 64 = 256 KiB, and
  // twice that is its 512 KiB; 1812 (bank A only, 15 sectors, 512 KiB) passes by the first test.
  return used == flash || (IsTwoBankFamily(part.Variant) && 2 * used == flash);
}

// Every block the sector plan can write for the part (each copy size up to
// the part's largest, all of them at its transfer buffer) stays inside the
// row's contiguous RAM, clear of the ISP's own RAM and below the top-of-RAM
// area.
constexpr bool EveryBlockFitsContiguousRam(const LpcPartEntry& part) {
  // The RAM map is looked up by the numeric value of the family, and a family without a map fails
  // the row.
  const auto map = LpcRamMapAt(static_cast<std::uint32_t>(part.Variant));
  // ContiguousRamKiB must lie between 1 and RamKiB. The blocks are checked against
  // ContiguousRamKiB, not RamKiB, because RamKiB can count separate RAM areas (on LPC23xx/24xx,
  // for example, it adds USB, Ethernet and battery-backed RAM).
  if (!map || part.ContiguousRamKiB == 0 || part.ContiguousRamKiB > part.RamKiB) {
    return false;
  }
  // A TransferBuffer of 0 means the row uses the base address of the family map; the LPC84x rows
  // set 0x10000800 instead, and rows 25 and 26 set 0x10000000.
  const std::uint32_t buffer = part.TransferBuffer != 0 ? part.TransferBuffer : map->base;
  // Tries every power of two from 64 up to MaxCopySize: a row with 1024 checks 64, 128, 256, 512
  // and 1024, a row with 128 checks only 64 and 128, and a row with 8192 checks eight sizes.
  // KnownRowsAreConsistent has already required a power of two, so the last size tried is
  // MaxCopySize itself.
  for (std::uint32_t block = 64; block <= part.MaxCopySize; block *= 2) {
    // BlockFitsFreeRam, from lpc_ram_layout.h, judges each block size at the same buffer address;
    // its fourth argument is false only for LPC8xx rows.
    if (!BlockFitsFreeRam(*map, buffer, block, part.Variant != ChipVariant::Lpc8xx,
                          part.ContiguousRamKiB)) {
      return false;
    }
  }
  return true;
}

// The banks and sectors of a two-bank flash row are those its second word
// stands for.
constexpr bool TwoBankRowFollowsSecondWord(const LpcPartEntry& part) {
  // Rows that are not two-bank flash rows have no second word to match, so they pass.
  if (!IsTwoBankFlashRow(part)) {
    return true;
  }
  // An Id2 byte that TwoBankFlashOf does not know fails the row, so every two-bank flash row
  // carries 0x00, 0x22, 0x44 or 0x80.
  const auto flash = TwoBankFlashOf(part.Id2);
  // Both the flash total and the sectors per bank must agree; for example, 1815 with Id2 0x22
  // needs FlashKiB 768 and SectorCount 13.
  return flash && flash->FlashKiB == part.FlashKiB && flash->SectorsPerBank == part.SectorCount;
}

// Under CRP1 the LPC8xx boot ROM refuses writes to RAM below 0x10000300
// (LPC81x/82x, UM10800 Table 311) or 0x10000600 (LPC84x, UM11029 Table 16):
// every LPC8xx block lies at or above its part's floor, so that a protected
// part can be programmed too.
constexpr bool BufferClearsCrp1Floor(const LpcPartEntry& part) {
  // The other families have no floor to clear.
  if (part.Variant != ChipVariant::Lpc8xx) {
    return true;
  }
  // The map is used without a check: KnownRowsAreConsistent calls this function only after
  // EveryBlockFitsContiguousRam has returned true, and that requires a map for the family.
  const auto map = LpcRamMapAt(static_cast<std::uint32_t>(part.Variant));
  const std::uint32_t buffer = part.TransferBuffer != 0 ? part.TransferBuffer : map->base;
  // LPC84x rows are recognised by a product name starting with "84" (the 844 and 845 rows); the
  // 804 and 8N04 rows fall under the 0x10000300 floor.
  const bool lpc84x = ProductOf(&part).starts_with("84");
  // The LPC84x rows set their buffer to 0x10000800, which is above their floor; the other LPC8xx
  // rows use the base of the family map, so that base must be at least 0x10000300.
  return buffer >= (lpc84x ? 0x10000600U : 0x10000300U);
}

// LpcPartOrUnknown returns row 0 when there is no match, so row 0 must be fully zero: no Id, no
// name, no sizes, an empty sector span and ChipVariant::None.
constexpr bool RowZeroIsEmpty() {
  const LpcPartEntry& row = LpcPartTable[0];
  return row.Id == 0 && row.Id2 == 0 && row.CheckId2 == 0 && row.Product == nullptr &&
         row.FlashKiB == 0 && row.RamKiB == 0 && row.SectorCount == 0 &&
         row.MaxCopySize == 0 && row.SectorSizes.empty() && row.Variant == ChipVariant::None;
}

// Checks the rules every part row must keep and stops at the first row that breaks one; the
// static_assert below turns a false result into a build failure.
constexpr bool KnownRowsAreConsistent() {
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    // Whether the row belongs to LPC18xx/43xx decides the second-word and copy-size rules below.
    const bool two_bank = IsTwoBankFamily(part.Variant);
    // Each row needs an identification word, a family, a non-empty name, a non-empty sector table
    // and nonzero RAM. Flashless rows also need a sector table, even though they use none of it
    // (SectorCount 0).
    if (part.Id == 0 || part.Variant == ChipVariant::None || part.Product == nullptr ||
        part.Product[0] == '\0' || part.SectorSizes.empty() || part.RamKiB == 0) {
      return false;
    }
    // A second word is asked for exactly on the two-bank families.
    if (part.CheckId2 != (two_bank ? 1U : 0U) || part.Id2 > 0xFF ||
        (!two_bank && part.Id2 != 0)) {
      // CheckId2 must be 1 on LPC18xx/43xx rows and 0 elsewhere, Id2 is never wider than a byte
      // because the searches compare only the low byte, and rows outside those families keep Id2
      // at 0.
      return false;
    }
    // Flashless parts have no sectors, and every part with flash has some.
    if ((part.FlashKiB == 0) != (part.SectorCount == 0)) {
      // Flash and sectors come together: FlashKiB 0 with SectorCount 0, or both nonzero.
      return false;
    }
    if (!SectorsCoverTheFlash(part)) {
      // The row's slice of sectors must match its flash, by the rules in SectorsCoverTheFlash.
      return false;
    }
    // The copy sizes the boot ROMs take (2048 none of them; 64 and 128 only
    // LPC8xx).
    const bool small_lpc8xx_copy = part.Variant == ChipVariant::Lpc8xx &&
                                   (part.MaxCopySize == 64 || part.MaxCopySize == 128);
    // Every allowed size is a power of two, which lets the doubling loop in
    // EveryBlockFitsContiguousRam end exactly at MaxCopySize; a 128 on an LPC11xx row would be
    // refused here.
    if (part.MaxCopySize != 256 && part.MaxCopySize != 512 && part.MaxCopySize != 1024 &&
        part.MaxCopySize != 4096 && part.MaxCopySize != 8192 && !small_lpc8xx_copy) {
      return false;
    }
    // 8192 only on the older LPC2xxx parts with 8 KiB sectors.
    if (part.MaxCopySize == 8192 &&
        (part.Variant != ChipVariant::Lpc2xxx || part.SectorSizes[0] != 8 * kKiB)) {
      // Only the first sector is tested, so 8192 is allowed on rows using tables F, G or H, and
      // table I, which starts with 4 KiB sectors, is excluded.
      return false;
    }
    // The LPC18xx/43xx boot ROM copies 512, 1024 or 4096 bytes at once.
    if (two_bank && part.MaxCopySize > 4096) {
      return false;
    }
    // The order matters: BufferClearsCrp1Floor uses the RAM map without checking it, and it runs
    // only after EveryBlockFitsContiguousRam has found that map.
    if (!EveryBlockFitsContiguousRam(part) || !BufferClearsCrp1Floor(part) ||
        !TwoBankRowFollowsSecondWord(part)) {
      return false;
    }
  }
  // Every row from 1 to the end has passed.
  return true;
}

// Every row's own key finds a row with that key, the row itself or a later
// one: the searches cover the whole table, and the later row of a shared
// key is the one reported.
constexpr bool EveryKeyIsFound() {
  // Looks up each row with the search that fits it: by both words on rows with CheckId2 set, and
  // by the first word otherwise.
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    const LpcPartEntry& part = LpcPartTable[row];
    const LpcPartEntry* found =
        part.CheckId2 != 0 ? SearchRowsByIds(part.Id, part.Id2) : SearchRowsById(part.Id);
    // The row found may be a later row that shares the key, but never an earlier one, and it must
    // carry the same word (and the same byte on two-bank rows). This shows that every stored key
    // is answered by an exact match rather than by the fallback. For example, row 75 (0x0998802B)
    // finds row 77 and passes.
    if (found == nullptr || found < &part || found->Id != part.Id ||
        (part.CheckId2 != 0 && found->Id2 != part.Id2)) {
      return false;
    }
  }
  return true;
}

// The rows come grouped by family, in this order.
constexpr bool FamiliesAreGrouped() {
  // Family order the table must follow; a family may be absent, but its rows may not be split into
  // two separate groups.
  constexpr ChipVariant kOrder[] = {ChipVariant::Lpc8xx,  ChipVariant::Lpc11xx, ChipVariant::Lpc13xx,
                                    ChipVariant::Lpc17xx, ChipVariant::Lpc18xx, ChipVariant::Lpc2xxx,
                                    ChipVariant::Lpc43xx};
  // Index into kOrder of the family now being read; it only moves forward.
  std::size_t group = 0;
  // Row 0 is skipped because it belongs to no family.
  for (std::size_t row = 1; row < LpcPartTable.size(); ++row) {
    // Moves on to later families until the row's own family is reached, so a row from an earlier
    // family, or one with ChipVariant::None, runs the index past the end. For example, an LPC11xx
    // row after the LPC13xx rows would skip from LPC13xx through LPC43xx and fail.
    while (group < std::size(kOrder) && LpcPartTable[row].Variant != kOrder[group]) {
      ++group;
    }
    // No family is left to match the row.
    if (group == std::size(kOrder)) {
      return false;
    }
  }
  return true;
}

// These assertions are evaluated when the file compiles, so a malformed row or a broken search
// rule fails the build instead of appearing at run time.
static_assert(RowZeroIsEmpty());
static_assert(KnownRowsAreConsistent());
static_assert(FamiliesAreGrouped());
static_assert(EveryKeyIsFound());
// Only row 0 has Id 0, so a word of 0 is always the unrecognised part.
static_assert(SearchRowsById(0) == nullptr && SearchRowsByIds(0, 0) == nullptr);

static_assert(TableTotal(kSectorTableA) == 32 * kKiB);
static_assert(TableTotal(kSectorTableB) == 128 * kKiB);
static_assert(TableTotal(kSectorTableC) == 512 * kKiB);
static_assert(TableTotal(kSectorTableD) == 512 * kKiB);
static_assert(TableTotal(kSectorTableE) == 32 * kKiB);
static_assert(TableTotal(kSectorTableF) == 120 * kKiB);
static_assert(TableTotal(kSectorTableG) == 64 * kKiB);
static_assert(TableTotal(kSectorTableH) == 248 * kKiB);
static_assert(TableTotal(kSectorTableI) == 504 * kKiB);
static_assert(TableTotal(kSectorTableJ) == 64 * kKiB);
static_assert(TableTotal(kSectorTableK) == 256 * kKiB);

// Shared identification words: the later row wins.
static_assert(ProductOfId(0x0998802B) == "11U14(FBD,FET)48/201" &&
              ProductOfId(0x2998802B) == "11U14(FBD,FET)48/201");
// The first-word search ignores the second word, so LPC1853 and LPC1857, which share 0xF001D830,
// both read as 1857, the later row.
static_assert(ProductOfId(0xF001D830) == "1857");
// With the second word, the byte chooses between the two rows; 0 picks 1857 through its exact row.
static_assert(ProductOfIds(0xF001D830, 0x44) == "1853" && ProductOfIds(0xF001D830, 0) == "1857");
// Each LPC18xx flash part by its own words; a second word the first word's
// rows lack still gives the geometry it stands for.
static_assert(ProductOfIds(0xF001DB3F, 0x22) == "1815" && ProductOfIds(0xF00BDB3F, 0x80) == "1812" &&
              ProductOfIds(0xF00BDB3C, 0x44) == "1823" && ProductOfIds(0xF001DB3C, 0x00) == "1827");
// Fallback: 0x22 and 0x80 have no row under 0xF001D830, so the latest LPC18xx flash rows with
// those bytes, 1825 and 1822, supply 768 KiB with 13 sectors and 512 KiB with 15 sectors.
static_assert(SearchRowsByIds(0xF001D830, 0x22)->FlashKiB == 768 &&
              SearchRowsByIds(0xF001D830, 0x22)->SectorCount == 13 &&
              SearchRowsByIds(0xF001D830, 0x80)->SectorCount == 15 &&
              SearchRowsByIds(0xF001D830, 0x80)->FlashKiB == 512);
// There is no geometry for an unknown byte (0x11), and none for a flashless first word (0xF0009830
// is 1850), even when the byte is known.
static_assert(SearchRowsByIds(0xF001D830, 0x11) == nullptr &&
              SearchRowsByIds(0xF0009830, 0x22) == nullptr);
// Bits above the low byte of the second word are dropped, so 0x1080 matches the 0x80 row of
// LPC4312.
static_assert(ProductOfIds(0xA00BCB3F, 0x1080) == "4312");
// Both words of LPC1751, and the newer families.
static_assert(ProductOfId(0x25001118) == "1751" && ProductOfId(0x25001110) == "1751");
// Rows late in each family still match by their first word: 4072 among LPC17xx, 845 among LPC8xx
// and 11U67 among LPC11xx.
static_assert(ProductOfId(0x47011121) == "4072" && ProductOfId(0x00008451) == "845" &&
              ProductOfId(0x0000BC80) == "11U67");

}  // namespace

// Exported form of the first-word search: nullptr for an unknown word or 0, otherwise the latest
// row with that word, and never row 0.
const LpcPartEntry* SearchLpcPartById(std::uint64_t id) { return SearchRowsById(id); }

// Exported form of the two-word search. When only the second word's geometry matched, the Id and
// Product of the returned row can differ from the part that was asked about, while its flash size
// and sector count match the byte.
const LpcPartEntry* SearchLpcPartByIds(std::uint64_t id, std::uint64_t id2) {
  return SearchRowsByIds(id, id2);
}

// Turns a failed search into row 0, whose zero sizes, empty sector span and ChipVariant::None mark
// an unrecognised part; a non-null pointer is passed back without checking that it lies in the
// table.
const LpcPartEntry& LpcPartOrUnknown(const LpcPartEntry* part) {
  return part != nullptr ? *part : LpcPartTable[0];
}

// Gives the table index of a row pointer; for example, the LPC1815 row gives 146. Nullptr and any
// pointer outside the table give 0, the same as row 0 itself, so 0 stands for an unrecognised
// part.
int LpcPartRowNumber(const LpcPartEntry* part) {
  const LpcPartEntry* const first = LpcPartTable.data();
  // A row of the table, never anything else: std::less orders any pointers.
  if (part == nullptr || std::less<>{}(part, first) ||
      !std::less<>{}(part, first + LpcPartTable.size())) {
    return 0;
  }
  // The range check has placed part inside the table, so subtracting two pointers into the same
  // array yields the row index.
  return static_cast<int>(part - first);
}

}  // namespace korvane
