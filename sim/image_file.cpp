/*
 * Loads a firmware image as a list of address runs. ReadImageFile reads the whole file, then
 * either parses it as Intel HEX or places the raw bytes as one run at the given base. In Intel
 * HEX, each data record joins the previous run only when it continues it exactly. Runs keep file
 * order and are neither sorted nor checked for overlap.
 */
#include "sim/image_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace korvane::sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::size_t ImageFile::ByteCount() const {
  std::size_t count = 0;
  for (const ImageRun& run : runs) count += run.bytes.size();
  return count;
}

std::optional<ImageFile> ParseIntelHex(std::string_view text, std::string& error) {
  ImageFile image;
  std::uint32_t upper = 0;  // from record 02 or 04
  std::size_t line_number = 0;
  bool ended = false;
  // Stops at the end record, and anything after it is not read; text with no end record still
  // yields the runs read so far.
  while (!text.empty() && !ended) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    auto fail = [&](const char* why) {
      error = "line " + std::to_string(line_number) + ": " + why;
      return std::nullopt;
    };
    // A record is ':' plus an even number of hex digits, at least ten: count, two address bytes,
    // type and checksum.
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return fail("not a record");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
      const int high = HexDigit(line[i]);
      const int low = HexDigit(line[i + 1]);
      if (high < 0 || low < 0) return fail("bad hex digit");
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    const std::size_t count = bytes[0];
    // A count of 3 needs 8 bytes in all, the 3 data bytes plus 5 of framing.
    if (bytes.size() != count + 5) return fail("length does not match");
    std::uint8_t sum = 0;
    // All bytes, the checksum included, must add to 0 modulo 256.
    for (std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) return fail("checksum wrong");
    const std::uint32_t offset = (std::uint32_t{bytes[1]} << 8) | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;
    switch (type) {
      case 0x00: {
        // After a 04 record with data 0008, offset 0x0010 lands at 0x80010.
        const std::uint32_t address = upper + offset;
        if (!image.runs.empty() &&
            image.runs.back().address + image.runs.back().bytes.size() == address) {
          image.runs.back().bytes.insert(image.runs.back().bytes.end(), data, data + count);
        } else {
          image.runs.push_back({address, std::vector<std::uint8_t>(data, data + count)});
        }
        break;
      }
      case 0x01:
        ended = true;
        break;
      case 0x02:
        if (count != 2) return fail("bad segment record");
        // The segment base is multiplied by 16, so data 1000 gives 0x10000.
        upper = ((std::uint32_t{data[0]} << 8) | data[1]) << 4;
        break;
      case 0x04:
        if (count != 2) return fail("bad linear address record");
        // Supplies the upper 16 bits of every later data address.
        upper = ((std::uint32_t{data[0]} << 8) | data[1]) << 16;
        break;
      case 0x03:
      case 0x05:
        break;  // start addresses say nothing about the flash
      default:
        return fail("unknown record type");
    }
  }
  return image;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Binary mode keeps every byte as it is; an empty file gives an empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool IsIntelHexName(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Lowercases a copy so that ".HEX" matches as well.
  return lower.ends_with(".hex");
}

std::optional<ImageFile> ReadImageFile(const std::string& path, std::uint32_t binary_base,
                                       std::string& error) {
  auto contents = ReadWholeFile(path);
  if (!contents) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  if (IsIntelHexName(path)) {
    auto image = ParseIntelHex(
        std::string_view(reinterpret_cast<const char*>(contents->data()), contents->size()), error);
    // Puts the path before the line-numbered message.
    if (!image) error = path + ": " + error;
    return image;
  }
  ImageFile image;
  // A raw file becomes one run at binary_base; an empty file gives one empty run.
  image.runs.push_back({binary_base, std::move(*contents)});
  return image;
}

}  // namespace korvane::sim
