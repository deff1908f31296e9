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
};

}  // namespace korvane::sim
