/*
 * Converts Intel HEX text into the image one record at a time. ConvertIntelHex skips CR and LF
 * between records and, for each colon, reads the fields through a RecordReader. The reader writes
 * any TruncatedRecord or WrongHexDigit failure into the caller's LoadFailure. A record acts only
 * after its checksum matches: data goes through one ImagePlacement at the extended base plus its
 * address, 02 and 04 records replace that base, and 03 and 05 records set the start address.
 * LineNumberAt turns a failure's position into a line for the messages.
 */
#include "image/intel_hex.h"

#include <algorithm>
#include <vector>

#include "base/debug_output.h"
#include "image/image_placement.h"

namespace korvane {

namespace {

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegmentAddress = 0x02,
  kStartSegmentAddress = 0x03,
  kExtendedLinearAddress = 0x04,
  kStartLinearAddress = 0x05,
};

// Gives the value 0 to 15 of one hexadecimal digit in either case; -1 marks a non-digit, which
// ReadNibble turns into WrongHexDigit.
constexpr int NibbleValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

LoadFailure Failure(LoadProblem problem, std::size_t position, std::uint8_t type) {
  LoadFailure failure;
  failure.Problem = problem;
  failure.Format = InputFormat::IntelHex;
  failure.Position = position;
  failure.RecordType = type;
  return failure;
}

// An address or start record whose data is not the size its type has.
LoadFailure WrongLength(std::size_t position, std::uint8_t type, std::uint64_t length) {
  LoadFailure failure = Failure(LoadProblem::WrongRecordLength, position, type);
  failure.Size = length;
  return failure;
}

// Reads the hexadecimal fields of the record whose colon stands at `record`.
// A cut-short record is reported at its colon, a bad digit where it stands.
class RecordReader {
 public:
  // `failure` is the caller's variable: a failed read leaves the problem there and returns false,
  // so the caller only has to return it. `record` is the position of the colon.
  RecordReader(std::string_view text, std::size_t record, LoadFailure& failure)
      : text_(text), record_(record), failure_(failure) {}

  // The record's type, once read, for the failures that follow.
  void SetType(std::uint8_t type) { type_ = type; }

  // Reads `digits` hexadecimal digits from `position` as one number of at
  // most 64 bits (callers keep `digits` to 16 or less).
  bool ReadNumber(std::size_t position, std::size_t digits, std::uint64_t& value) {
    // Digits are shifted in most significant first: "1A" gives (1 << 4) | 10 = 26.
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      int nibble = 0;
      if (!ReadNibble(position + i, nibble)) return false;
      value = (value << 4) | static_cast<std::uint64_t>(nibble);
    }
    return true;
  }

 private:
  bool ReadNibble(std::size_t position, int& nibble) {
    // Running out of text inside a field blames the whole record, reported at its colon.
    if (position >= text_.size()) {
      failure_ = Failure(LoadProblem::TruncatedRecord, record_, type_);
      return false;
    }
    nibble = NibbleValue(text_[position]);
    if (nibble < 0) {
      // Here the position is the bad character itself, so the message can point at it.
      failure_ = Failure(LoadProblem::WrongHexDigit, position, type_);
      failure_.Byte = static_cast<unsigned char>(text_[position]);
      return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t record_;
  // Stays 0 until SetType, so a failure in the length, address or type fields carries type 0.
  std::uint8_t type_ = 0;
  LoadFailure& failure_;
};

}  // namespace

std::size_t LineNumberAt(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

LoadFailure ConvertIntelHex(Output& out, std::string_view text, Image& image, PlacementWatch* watch) {
  // One placement serves the whole text, so the region limits and overlap checks span all its
  // records.
  ImagePlacement placement(image, ImagePlacement::RegionChoice::AddressRecords, watch);
  // Set by 02 and 04 records and added to the 16-bit address of every later data record; it is 0
  // until the first such record.
  std::uint64_t extended_base = 0;
  std::vector<std::uint8_t> bytes;

  std::size_t position = 0;
  while (position < text.size()) {
    const char first = text[position];
    if (first == '\r' || first == '\n') {
      ++position;
      continue;
    }
    if (first != ':') {
      // Type 0, since no record has been read; Byte keeps the offending character for the message.
      LoadFailure failure = Failure(LoadProblem::MissingRecordStart, position, 0);
      failure.Byte = static_cast<unsigned char>(first);
      return failure;
    }

    const std::size_t record = position;
    LoadFailure failure;
    RecordReader reader(text, record, failure);
    std::uint64_t length = 0;
    std::uint64_t address = 0;
    std::uint64_t type = 0;
    if (!reader.ReadNumber(record + 1, 2, length) || !reader.ReadNumber(record + 3, 4, address) ||
        !reader.ReadNumber(record + 7, 2, type)) {
      return failure;
    }
    const auto record_type = static_cast<std::uint8_t>(type);
    reader.SetType(record_type);
    out.Printf(4, "RecordLength = %02X\n", static_cast<unsigned>(length));
    out.Printf(4, "RecordAddress = %04X\n", static_cast<unsigned>(address));
    out.Printf(4, "RealAddress = %08lX\n", static_cast<unsigned long>(extended_base + address));
    out.Printf(4, "RecordType = %02X\n", static_cast<unsigned>(record_type));

    const std::size_t data = record + 9;
    const auto data_digits = static_cast<std::size_t>(2 * length);

    // The checksum is checked before the record acts on the image.
    bytes.resize(static_cast<std::size_t>(length));
    // The address adds as two bytes. Example ":0300300002337A1E": 03 + 00 + 30 + 00 + 02 + 33 + 7A
    // = 0xE2, and 0x100 - 0xE2 = 0x1E, which matches. A low byte of 0 gives 0x100, which the cast
    // turns into an expected 00.
    std::uint64_t sum = length + (address >> 8) + (address & 0xFF) + type;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::uint64_t byte = 0;
      // A line shorter than its length field says meets its CR or LF here and fails as
      // WrongHexDigit; only at the end of the text does it fail as TruncatedRecord.
      if (!reader.ReadNumber(data + 2 * i, 2, byte)) return failure;
      bytes[i] = static_cast<std::uint8_t>(byte);
      sum += byte;
    }
    std::uint64_t checksum = 0;
    if (!reader.ReadNumber(data + data_digits, 2, checksum)) return failure;
    const auto expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (static_cast<std::uint8_t>(checksum) != expected) {
      LoadFailure mismatch = Failure(LoadProblem::ChecksumMismatch, record, record_type);
      mismatch.ChecksumFound = static_cast<std::uint8_t>(checksum);
      mismatch.ChecksumExpected = expected;
      return mismatch;
    }
    switch (record_type) {
      case kData: {
        const std::uint64_t length_before = image.Length;
        if (LoadFailure placed = placement.Place(extended_base + address, bytes, record);
            placed.Failed()) {
          // The placement's failure is stamped with this record's format, colon position and type,
          // so the report can name the line.
          placed.Format = InputFormat::IntelHex;
          placed.Position = record;
          placed.RecordType = record_type;
          return placed;
        }
        if (image.Length > length_before) {
          out.Printf(3, "Image size now: %ld\n", static_cast<long>(image.Length));
        }
        break;
      }
      case kEndOfFile:
        // Whatever follows the end-of-file record is not looked at.
        return {};
      case kExtendedSegmentAddress:
      case kExtendedLinearAddress: {
        // Checked before bytes[0] and bytes[1] are read.
        if (length != 2) return WrongLength(record, record_type, length);
        const std::uint64_t value = std::uint64_t{bytes[0]} << 8 | bytes[1];
        const std::uint64_t base =
            record_type == kExtendedSegmentAddress ? value * 16 : value << 16;
        extended_base = base;
        // Only 04 records name a region; an 02 base only moves the addresses.
        if (record_type == kExtendedLinearAddress) placement.NameRegion(base);
        break;
      }
      case kStartSegmentAddress:
      case kStartLinearAddress: {
        if (length != 4) return WrongLength(record, record_type, length);
        // The bytes are read big-endian. Example for 03: 0x12345678 is CS 0x1234 and IP 0x5678,
        // giving 0x12340 + 0x5678 = 0x179B8; an 05 record takes the value as it is.
        const std::uint64_t value = std::uint64_t{bytes[0]} << 24 | std::uint64_t{bytes[1]} << 16 |
                                    std::uint64_t{bytes[2]} << 8 | bytes[3];
        // 03 holds CS:IP; the real-mode address is CS x 16 + IP.
        image.StartAddress =
            record_type == kStartSegmentAddress ? (value >> 16) * 16 + (value & 0xFFFF) : value;
        // A later 03 or 05 record overwrites the start address. The loader clears this flag before
        // each file.
        image.StartAddressGiven = true;
        break;
      }
      default:
        return Failure(LoadProblem::UnknownRecordType, record, record_type);
    }

    // Anything behind the checksum up to the line feed is not read; a last
    // record without a line feed ends the text.
    const std::size_t line_feed = text.find('\n', data + data_digits + 2);
    // data + data_digits + 2 is just past the checksum, so the search starts there.
    position = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
  }
  // Reached on empty text too, and whenever the text runs out before an 01 record; the failure is
  // placed at the text's size.
  return Failure(LoadProblem::MissingEndRecord, text.size(), 0);
}

}  // namespace korvane
