// The ADuC70xx parts whose serial download loader korvane speaks: the flash
// each has for user code and the fastest line its loader takes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvane {

struct AducPart {
  std::string_view Name;     // as the identification begins, "ADuC7026"
  std::uint32_t FlashBytes;  // user flash at 0x80000, mirrored at 0
  long MaxBaud;              // fastest rate the loader's autobaud takes; 0: no limit known
};

// Every known part.
std::span<const AducPart> AducParts();

// The product name at the start of an identification: the characters up to
// the first blank, dash or control byte ("ADuC7026" of "ADuC7026    -62  I31\r\n").
std::string_view AducProductName(std::span<const std::uint8_t> identification);

// The part named `name`, exactly as the loader spells it; nothing for a name
// the table does not hold.
std::optional<AducPart> FindAducPart(std::string_view name);

}  // namespace korvane
