// SHA-256 digests, as the result record names input files and the image
// written: lowercase hex, as sha256sum prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvane {

// The digest of `bytes` in 64 lowercase hex digits.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// The digest of the file at `path`, read through the system seam; none when
// it cannot be read.
[[nodiscard]] std::optional<std::string> FileSha256Hex(const char* path);

}  // namespace korvane
