/*
 * Computes SHA-256 digests with nettle and renders them as lowercase hex. The input is either a
 * byte span in memory or a file read through the SystemInterface in 64 KiB chunks.
 */
#include "base/sha256.h"

#include <fcntl.h>
#include <nettle/sha2.h>

#include <array>

#include "os/system_interface.h"
#include "os/unique_fd.h"

namespace korvane {

namespace {

std::string HexOf(const struct sha256_ctx& context_in) {
  // The digest is taken from a copy because sha256_digest changes the context it finishes and the
  // argument is const.
  struct sha256_ctx context = context_in;
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High nibble first, so each byte gives two digits in reading order.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  struct sha256_ctx context {};
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  return HexOf(context);
}

std::optional<std::string> FileSha256Hex(SystemInterface& system, const char* path) {
  const UniqueFd file(system, system.Open(path, O_RDONLY | O_CLOEXEC, 0));
  if (!file.IsOpen()) {
    return std::nullopt;
  }
  struct sha256_ctx context {};
  sha256_init(&context);
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const ssize_t count = system.Read(file.Get(), chunk.data(), chunk.size());
    // A read error at any point gives no digest at all, not one of the bytes read so far.
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    sha256_update(&context, static_cast<std::size_t>(count), chunk.data());
  }
  return HexOf(context);
}

}  // namespace korvane
