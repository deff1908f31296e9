/*
 * Holds the table of known ADuC70xx parts and finds a part from the name at the start of the
 * loader's identification. A compile-time check keeps every name eight characters long, starting
 * "ADuC70" and unique, with a flash size from 1 to 0x80000 bytes.
 */
#include "aduc/aduc_parts.h"

#include <array>

namespace korvane {

namespace {

constexpr std::uint32_t KiB(std::uint32_t count) { return count * 1024; }

// ADuC7019..ADuC7029: 64 KiB of flash, of which the top 2 KiB hold the
// factory loader; 62 KiB for user code. ADuC7060/7061: 32 KiB of flash and a
// loader that takes at most 38400 baud.
constexpr std::array<AducPart, 13> kAducParts = {{
    {"ADuC7019", KiB(62), 0},
    {"ADuC7020", KiB(62), 0},
    {"ADuC7021", KiB(62), 0},
    {"ADuC7022", KiB(62), 0},
    {"ADuC7023", KiB(62), 0},
    {"ADuC7024", KiB(62), 0},
    {"ADuC7025", KiB(62), 0},
    {"ADuC7026", KiB(62), 0},
    {"ADuC7027", KiB(62), 0},
    {"ADuC7028", KiB(62), 0},
    {"ADuC7029", KiB(62), 0},
    {"ADuC7060", KiB(32), 38400},
    {"ADuC7061", KiB(32), 38400},
}};

constexpr bool NamesAreUniqueAndWellFormed() {
  for (std::size_t i = 0; i < kAducParts.size(); ++i) {
    if (kAducParts[i].Name.size() != 8 || !kAducParts[i].Name.starts_with("ADuC70")) return false;
    if (kAducParts[i].FlashBytes == 0 || kAducParts[i].FlashBytes > 0x80000) return false;
    for (std::size_t j = i + 1; j < kAducParts.size(); ++j) {
      if (kAducParts[i].Name == kAducParts[j].Name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUniqueAndWellFormed());

// Any byte up to and including space, a dash, or DEL and above ends the name.
constexpr bool EndsProductName(std::uint8_t byte) {
  return byte <= ' ' || byte == '-' || byte >= 0x7F;
}

}  // namespace

std::span<const AducPart> AducParts() { return kAducParts; }

std::string_view AducProductName(std::span<const std::uint8_t> identification) {
  std::size_t length = 0;
  // Example: "ADuC7026    -62" stops at the first space with length 8; an empty span gives an
  // empty name.
  while (length < identification.size() && !EndsProductName(identification[length])) {
    ++length;
  }
  // Views the bytes in place, so the name is valid only as long as the identification's buffer.
  return {reinterpret_cast<const char*>(identification.data()), length};
}

std::optional<AducPart> FindAducPart(std::string_view name) {
  for (const AducPart& part : kAducParts) {
    // An exact, case-sensitive comparison.
    if (part.Name == name) return part;
  }
  return std::nullopt;
}

}  // namespace korvane
