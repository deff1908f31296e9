#include "image/intel_hex.h"

#include <algorithm>
#include <new>

#include "base/debug_output.h"
#include "image/file_bytes.h"

namespace korvane {

namespace {

constexpr std::uint64_t kMaxAddress = 0xFFFFFFFF;

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegmentAddress = 0x02,
  kStartSegmentAddress = 0x03,
  kExtendedLinearAddress = 0x04,
  kStartLinearAddress = 0x05,
};

constexpr int NibbleValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class RecordReader {
 public:
  RecordReader(std::string_view text, LoadFailure& result) : text_(text), result_(result) {}

  // Reads `digits` hexadecimal digits from `position` as one number of at
  // most 64 bits (callers keep `digits` to 16 or less).
  bool ReadNumber(std::size_t position, std::size_t digits, std::uint64_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      int nibble = 0;
      if (!ReadNibble(position + i, nibble)) return false;
      value = (value << 4) | static_cast<std::uint64_t>(nibble);
    }
    return true;
  }

  // Reads a data field of `count` bytes as one number; `too_wide` tells
  // whether it exceeds 32 bits. Every digit is checked, whatever the width.
  bool ReadValue(std::size_t position, std::size_t count, std::uint64_t& value, bool& too_wide) {
    value = 0;
    too_wide = false;
    for (std::size_t i = 0; i < 2 * count; ++i) {
      int nibble = 0;
      if (!ReadNibble(position + i, nibble)) return false;
      value = (value << 4) | static_cast<std::uint64_t>(nibble);
      if (value > kMaxAddress) {
        too_wide = true;
        value &= kMaxAddress;
      }
    }
    return true;
  }

  bool ReadNibble(std::size_t position, int& nibble) {
    if (position >= text_.size()) {
      result_.Problem = LoadProblem::TruncatedRecord;
      return false;
    }
    nibble = NibbleValue(text_[position]);
    if (nibble < 0) {
      result_.Problem = LoadProblem::WrongHexDigit;
      result_.Position = position;
      result_.Byte = static_cast<unsigned char>(text_[position]);
      return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  LoadFailure& result_;
};

// State of one text's conversion.
struct Conversion {
  std::uint64_t extended_base = 0;
  bool data_seen = false;
  std::uint64_t capacity = 0;
};

LoadFailure Failure(LoadProblem problem, std::size_t position, std::uint8_t type,
                    std::uint64_t address = 0) {
  LoadFailure result;
  result.Problem = problem;
  result.Position = position;
  result.RecordType = type;
  result.Address = address;
  return result;
}

// A cut-short record is reported at its colon, a bad digit where it stands.
LoadFailure ReaderFailure(LoadFailure result, std::size_t record, std::uint8_t type) {
  if (result.Problem == LoadProblem::TruncatedRecord) result.Position = record;
  result.RecordType = type;
  return result;
}

// The buffer grows by doubling (from twice the text's size when empty), but
// never past the region: the caller has checked that `end` lies within it.
bool EnsureCapacity(Image& image, Conversion& conversion, std::uint64_t end,
                    std::size_t text_size, std::uint64_t& wanted) {
  if (end <= conversion.capacity) return true;
  std::uint64_t capacity =
      conversion.capacity != 0 ? conversion.capacity : 2 * std::uint64_t{text_size};
  while (capacity < end) capacity *= 2;
  capacity = std::max(std::min(capacity, kImageRegionSize), end);
  if (image.Bytes.size() < capacity) {
    try {
      image.Bytes.resize(static_cast<std::size_t>(capacity), kErasedByte);
    } catch (const std::bad_alloc&) {
      wanted = capacity;
      return false;
    }
  }
  conversion.capacity = capacity;
  return true;
}

}  // namespace

std::size_t LineNumberAt(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

LoadFailure ConvertIntelHex(std::string_view text, Image& image) {
  LoadFailure result;
  RecordReader reader(text, result);
  Conversion conversion;
  conversion.data_seen = image.Length > 0;
  conversion.capacity = image.Length;

  std::size_t position = 0;
  while (position < text.size()) {
    const char first = text[position];
    if (first == '\r' || first == '\n') {
      ++position;
      continue;
    }
    if (first != ':') {
      result.Problem = LoadProblem::MissingRecordStart;
      result.Position = position;
      result.Byte = static_cast<unsigned char>(first);
      return result;
    }

    const std::size_t record = position;
    std::uint64_t length = 0;
    std::uint64_t address = 0;
    std::uint64_t type = 0;
    if (!reader.ReadNumber(record + 1, 2, length) || !reader.ReadNumber(record + 3, 4, address) ||
        !reader.ReadNumber(record + 7, 2, type)) {
      return ReaderFailure(result, record, 0);
    }
    const auto record_type = static_cast<std::uint8_t>(type);
    DebugPrintf(4, "RecordLength = %02X\n", static_cast<unsigned>(length));
    DebugPrintf(4, "RecordAddress = %04X\n", static_cast<unsigned>(address));
    DebugPrintf(4, "RealAddress = %08lX\n",
                static_cast<unsigned long>(conversion.extended_base + address));
    DebugPrintf(4, "RecordType = %02X\n", static_cast<unsigned>(record_type));

    const std::size_t data = record + 9;
    const auto data_digits = static_cast<std::size_t>(2 * length);

    // The checksum is checked before the record acts on the image.
    std::uint64_t sum = length + (address >> 8) + (address & 0xFF) + type;
    for (std::uint64_t i = 0; i < length; ++i) {
      std::uint64_t byte = 0;
      if (!reader.ReadNumber(data + 2 * static_cast<std::size_t>(i), 2, byte)) {
        return ReaderFailure(result, record, record_type);
      }
      sum += byte;
    }
    std::uint64_t checksum = 0;
    if (!reader.ReadNumber(data + data_digits, 2, checksum)) {
      return ReaderFailure(result, record, record_type);
    }
    const auto expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (static_cast<std::uint8_t>(checksum) != expected) {
      LoadFailure mismatch = Failure(LoadProblem::ChecksumMismatch, record, record_type);
      mismatch.ChecksumFound = static_cast<std::uint8_t>(checksum);
      mismatch.ChecksumExpected = expected;
      return mismatch;
    }
    switch (record_type) {
      case kData: {
        const std::uint64_t real_address = conversion.extended_base + address;
        if (real_address < image.Offset) {
          return Failure(LoadProblem::DataBelowImage, record, record_type, real_address);
        }
        const std::uint64_t start = real_address - image.Offset;
        const std::uint64_t end = start + length;
        if (end > kImageRegionSize) {
          return Failure(LoadProblem::DataBeyondRegion, record, record_type, real_address);
        }
        std::uint64_t wanted = 0;
        if (!EnsureCapacity(image, conversion, end, text.size(), wanted)) {
          return Failure(LoadProblem::NoMemory, record, record_type, wanted);
        }
        if (end > image.Length) {
          image.Length = end;
          DebugPrintf(3, "Image size now: %ld\n", static_cast<long>(end));
        }
        for (std::uint64_t i = 0; i < length; ++i) {
          std::uint64_t byte = 0;
          if (!reader.ReadNumber(data + 2 * static_cast<std::size_t>(i), 2, byte)) {
            return ReaderFailure(result, record, record_type);
          }
          image.Bytes[static_cast<std::size_t>(start + i)] = static_cast<std::uint8_t>(byte);
        }
        // The map is kept even for a record without data, so that such an
        // image reads as holding no file byte.
        if (image.FileBytes.size() < end) {
          image.FileBytes.resize(static_cast<std::size_t>(end), false);
        }
        MarkFileBytes(image, start, end);
        conversion.data_seen = true;
        image.AddressFromFile = true;
        break;
      }
      case kEndOfFile:
        // Whatever follows the end-of-file record is not looked at.
        return result;
      case kExtendedSegmentAddress:
      case kExtendedLinearAddress: {
        std::uint64_t value = 0;
        bool too_wide = false;
        if (!reader.ReadValue(data, static_cast<std::size_t>(length), value, too_wide)) {
          return ReaderFailure(result, record, record_type);
        }
        if (length == 0) return Failure(LoadProblem::EmptyAddressValue, record, record_type);
        const std::uint64_t base =
            record_type == kExtendedSegmentAddress ? value * 16 : value << 16;
        if (too_wide || base > kMaxAddress) {
          return Failure(LoadProblem::ValueTooWide, record, record_type);
        }
        conversion.extended_base = base;
        if (record_type == kExtendedLinearAddress) {
          const std::uint64_t region = base & kImageRegionMask;
          if (!conversion.data_seen) {
            image.Offset = region;
            image.AddressFromFile = true;
          } else if (region != image.Offset) {
            return Failure(LoadProblem::RegionChange, record, record_type, base);
          }
        }
        break;
      }
      case kStartSegmentAddress:
      case kStartLinearAddress: {
        std::uint64_t value = 0;
        bool too_wide = false;
        if (!reader.ReadValue(data, static_cast<std::size_t>(length), value, too_wide)) {
          return ReaderFailure(result, record, record_type);
        }
        if (too_wide) return Failure(LoadProblem::ValueTooWide, record, record_type);
        // 03 holds CS:IP; the real-mode address is CS x 16 + IP.
        image.StartAddress =
            record_type == kStartSegmentAddress ? (value >> 16) * 16 + (value & 0xFFFF) : value;
        DebugPrintf(1, "Start Address = 0x%08X\n", static_cast<unsigned>(image.StartAddress));
        break;
      }
      default:
        return Failure(LoadProblem::UnknownRecordType, record, record_type);
    }

    // Anything behind the checksum up to the line feed is not read; a last
    // record without a line feed ends the text.
    const std::size_t line_feed = text.find('\n', data + data_digits + 2);
    position = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
  }
  result.Problem = LoadProblem::MissingEndRecord;
  result.Position = text.size();
  return result;
}

}  // namespace korvane
