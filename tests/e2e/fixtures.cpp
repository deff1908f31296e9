/*
 * Makes the inputs of the end-to-end tests and reads back what they produce. Code() builds images
 * that look like code, and WithVectorChecksum patches an LPC vector checksum into an image.
 * RandomBytes gives seeded random data. The rest write and read whole files and search text. Each
 * function stands alone; only RandomBytes draws on shared state, the test seed.
 */
#include "e2e/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/test_seed.h"

namespace korvane::e2e {

Bytes Code(std::size_t length, CodeBytes shape) {
  Bytes image(length);
  for (std::size_t i = 0; i < length; ++i) {
    // 17 is tested before 19, so a multiple of both is XON. For example, i = 0 and i = 323 both
    // give 0x11.
    if (shape.flow_control && i % 17 == 0) {
      image[i] = 0x11;
    } else if (shape.flow_control && i % 19 == 0) {
      image[i] = 0x13;
    } else {
      // The modulo keeps every byte at 250 or below, never 0xFF. With the defaults, byte 1 is
      // (1*7+3) % 251 = 10.
      image[i] = static_cast<std::uint8_t>((i * shape.step + shape.offset) % 251);
    }
  }
  return image;
}

Bytes WithVectorChecksum(Bytes image, std::size_t slot) {
  std::uint32_t sum = 0;
  for (std::size_t word = 0; word < 32; word += 4) {
    if (word == slot) continue;
    for (std::size_t i = 0; i < 4; ++i) sum += std::uint32_t{image[word + i]} << (8 * i);
  }
  // The checksum is the two's complement of the other seven words, so all eight add to 0 modulo
  // 2^32. Words are read little-endian, and slot is expected to be a multiple of 4 below 32.
  const std::uint32_t checksum = 0U - sum;
  for (std::size_t i = 0; i < 4; ++i) {
    image[slot + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
  }
  return image;
}

Bytes RandomBytes(std::size_t length, std::uint64_t salt) {
  std::mt19937_64 random(testing::TestSeed() ^ salt);
  Bytes bytes(length);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The close comes before the check so that an error while flushing also shows in the stream's
  // state.
  file.close();
  if (!file) ADD_FAILURE() << "cannot write " << path;
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The next search starts one past the last match, so overlaps count. For example, "aa" occurs 3
  // times in "aaaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace korvane::e2e
