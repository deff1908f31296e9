/*
 * Holds the table of parts and looks them up by name with letter case ignored; a compile-time
 * check rejects any table with a bad entry.
 */
#include "sim/aduc_parts.h"

#include <array>

namespace korvane::sim {
namespace {

// ADuC7019..7029: 64 KiB of flash, the top 2 KiB the factory loader's, 62 KiB
// for user code. ADuC7060/7061: 32 KiB, loader limited to 38400 baud.
constexpr std::array<AducPart, 13> kAducParts = {{
    {"ADuC7019", 62, 0},
    {"ADuC7020", 62, 0},
    {"ADuC7021", 62, 0},
    {"ADuC7022", 62, 0},
    {"ADuC7023", 62, 0},
    {"ADuC7024", 62, 0},
    {"ADuC7025", 62, 0},
    {"ADuC7026", 62, 0},
    {"ADuC7027", 62, 0},
    {"ADuC7028", 62, 0},
    {"ADuC7029", 62, 0},
    {"ADuC7060", 32, 38400},
    {"ADuC7061", 32, 38400},
}};

// Folds ASCII letters only, so the comparison needs no locale and can run in constant expressions.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Each name must begin with aduc70 in any case, fit the 12 characters that Identification keeps,
// have nonzero flash, and differ from every later name ignoring case.
constexpr bool TableIsSound() {
  for (std::size_t i = 0; i < kAducParts.size(); ++i) {
    if (!SameIgnoringCase(kAducParts[i].name.substr(0, 6), "aduc70")) return false;
    // The identification holds the name in its first 12 characters.
    if (kAducParts[i].name.size() > 12 || kAducParts[i].flash_kib == 0) return false;
    for (std::size_t j = i + 1; j < kAducParts.size(); ++j) {
      if (SameIgnoringCase(kAducParts[i].name, kAducParts[j].name)) return false;
    }
  }
  return true;
}
// A table that breaks these rules fails to compile.
static_assert(TableIsSound());

}  // namespace

std::span<const AducPart> AllAducParts() { return kAducParts; }

std::optional<AducPart> FindAducPart(std::string_view name) {
  for (const AducPart& part : kAducParts) {
    // Returns a copy whose name views the static string literal, so it stays valid.
    if (SameIgnoringCase(part.name, name)) return part;
  }
  return std::nullopt;
}

bool IsAducName(std::string_view name) {
  return name.size() >= 6 && SameIgnoringCase(name.substr(0, 6), "aduc70");
}

}  // namespace korvane::sim
