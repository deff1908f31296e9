/*
 * Turns any bytes into valid UTF-8 text in one pass. CharacterLength decides whether a well-formed
 * UTF-8 character starts at a position and how many bytes it takes. RecordedText copies each such
 * character unchanged and replaces each other byte with a four-character hex escape, then moves on
 * by one byte.
 */
#include "record/recorded_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace korvane {

namespace {

// The length of the well-formed UTF-8 character at `at` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  // Counts the bytes left from `at`, so `continuation` never reads past the end; a character cut
  // short by the end of the text gets 0.
  const std::size_t left = text.size() - at;
  const std::uint8_t first = byte(0);
  if (first < 0x80) return 1;
  const auto continuation = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return i < left && byte(i) >= low && byte(i) <= high;
  };
  if (first >= 0xC2 && first <= 0xDF) return continuation(1, 0x80, 0xBF) ? 2 : 0;
  if (first >= 0xE0 && first <= 0xEF) {
    // Narrowing the second byte's range rejects overlong and surrogate forms: E0 80 80 fails
    // because E0 needs at least A0, and ED A0 80 fails because ED allows at most 9F.
    const std::uint8_t low = first == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = first == 0xED ? 0x9F : 0xBF;
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    const std::uint8_t low = first == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = first == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, low, high) && continuation(2, 0x80, 0xBF) &&
                   continuation(3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

}  // namespace

std::string RecordedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (const std::size_t length = CharacterLength(bytes, at); length > 0) {
      text.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    char escaped[5];
    // Four characters plus the NUL fill the five bytes; byte 0xFF gives "\xFF", and the append
    // takes the four without the NUL.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<std::uint8_t>(bytes[at]));
    text.append(escaped, 4);
    ++at;
  }
  return text;
}

}  // namespace korvane
