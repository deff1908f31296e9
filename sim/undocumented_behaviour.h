// What the NXP user manuals leave open about the LPC boot ROM, as settings:
// korvane-sim can take either answer, so that a host is tried under both.
// Every setting's default is the behaviour the simulator has always had.
#pragma once

#include <cstdint>

namespace korvane::sim {

// What a command sees over the bottom of the flash in ISP mode, where the
// boot ROM is mapped: the first 64 bytes on LPC2xxx, 512 on the Cortex-M
// families.
enum class BottomView : std::uint8_t {
  kFamilyDefault,  // as the family's manual reads
  kBootRom,
  kFlash,
};

// What the go command does with an address below 0x200 on the Cortex-M
// families, where the boot ROM's vectors lie over the flash in ISP mode.
// NXP support says "G" must be used with 0x200 or greater; users report
// "G 0 T" running the code on LPC1114 and LPC82x but not on LPC11E14.
enum class GoBelowOverlay : std::uint8_t {
  kRuns,     // the code runs (default)
  kRefused,  // ADDR_ERROR
  kOverlay,  // "0", then the ROM jumps into its own overlay: nothing starts
};

struct UndocumentedBehaviour {
  // With echo on, the ISP handler "sends the received serial data back to
  // the host" (UM10429 Table 154); whether that covers the host's "OK" or
  // "RESEND" after a read's checksum line no manual says. Default: not
  // echoed.
  bool echo_read_acknowledge = false;
  // Blank check "I" of sector 0: "always fails as first 64 bytes are
  // re-mapped to flash boot block" on LPC2xxx (UM10139); the Cortex-M
  // manuals repeat the sentence and NXP calls it a typo there. Default: the
  // boot ROM on LPC2xxx, the flash on the Cortex-M families.
  BottomView blank_check_sector_0 = BottomView::kFamilyDefault;
  // Read memory "R" over the mapped bytes: users see boot ROM on
  // LPC1765/1769 and flash on LPC1788. Default: the boot ROM.
  BottomView read_memory_bottom = BottomView::kFamilyDefault;
  // "G" below 0x200 on Cortex-M. Default: the code runs.
  GoBelowOverlay go_below_overlay = GoBelowOverlay::kRuns;
};

}  // namespace korvane::sim
