// The ADuC70xx parts korvane-sim can impersonate: the flash each has for user
// code (at 0x80000, mirrored at 0) and the fastest line its download loader
// takes (Analog Devices data sheets; AN-724).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvane::sim {

struct AducPart {
  std::string_view name;      // "ADuC7026"
  std::uint32_t flash_kib;    // user flash
  std::uint32_t max_baud;     // 0: the loader's autobaud has no documented limit
};

[[nodiscard]] std::span<const AducPart> AllAducParts();

// The part by name, letter case ignored ("aduc7026", "ADUC7026").
[[nodiscard]] std::optional<AducPart> FindAducPart(std::string_view name);

// True for names that mean an ADuC70xx (begin with "ADuC70" in any case),
// known or not.
[[nodiscard]] bool IsAducName(std::string_view name);

}  // namespace korvane::sim
