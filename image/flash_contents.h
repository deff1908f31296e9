// Flash read back from a part: the bytes of a range and the leading part of
// it that could not be read (the boot ROM maps itself over the bottom of
// the address space while it runs, so a read there returns its own bytes).
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

struct FlashContents {
  std::uint64_t Address = 0;        // of Bytes[0]
  std::vector<std::uint8_t> Bytes;  // the range; the unread part holds 0xFF
  // Bytes[0 .. UnreadBytes) were not read: the boot ROM lies over them.
  std::uint64_t UnreadBytes = 0;
};

}  // namespace korvane
