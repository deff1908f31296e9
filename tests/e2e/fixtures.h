// What the end-to-end tests make their inputs from, and look for in the
// output: images that look like code, the LPC vector checksum, seeded random
// bytes, files written and read back whole, text searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::e2e {

using Bytes = std::vector<std::uint8_t>;

// How Code() fills an image: byte i is (i * step + offset) % 251, so never
// 0xFF (an erase always shows); with flow_control, every 17th byte is XON
// (0x11) and every 19th XOFF (0x13), which a raw transfer must carry
// untouched.
struct CodeBytes {
  std::uint32_t step = 7;
  std::uint32_t offset = 3;
  bool flow_control = true;
};

// Bytes that look like code.
Bytes Code(std::size_t length, CodeBytes shape = {});

// The image as an LPC boot ROM takes it for valid user code: the eight
// vector words add up to 0, the checksum in the word at `slot` (0x1C; 0x14
// on LPC2xxx).
Bytes WithVectorChecksum(Bytes image, std::size_t slot = 0x1C);

// Random bytes from the test seed (printed; KORVANE_TEST_SEED replays them),
// a different run of them for each `salt`.
Bytes RandomBytes(std::size_t length, std::uint64_t salt);

// Writes the whole file (a failure to write fails the test).
void WriteFile(const std::string& path, std::string_view bytes);
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Whether `text` holds `part`, and how many times (overlaps counted).
bool Contains(const std::string& text, const std::string& part);
std::size_t Occurrences(const std::string& text, const std::string& part);

// The whole file; empty when it cannot be read.
Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);

}  // namespace korvane::e2e
