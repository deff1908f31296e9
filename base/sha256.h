// SHA-256 digests, as the result record names input files and the image
// written: lowercase hex, as sha256sum prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvane {

class SystemInterface;

// The digest of `bytes` in 64 lowercase hex digits.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// The digest of the file at `path`, read through `system`; none when
// it cannot be read.
[[nodiscard]] std::optional<std::string> FileSha256Hex(SystemInterface& system, const char* path);

}  // namespace korvane
