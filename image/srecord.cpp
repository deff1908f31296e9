/*
 * Parses Motorola S-record text, one record at a time, into the image. ConvertSrecord skips line
 * breaks and checks each record's start letter, type digit, count, hex digits and checksum through
 * ByteReader before the record acts. Data records go through one ImagePlacement, and count records
 * must match the number of data records placed so far. A termination record ends the parse. Each
 * fault returns at once as a LoadFailure that holds the text position and the record type.
 */
#include "image/srecord.h"

#include <array>
#include <vector>

#include "base/debug_output.h"
#include "image/image_placement.h"

namespace korvane {

namespace {

// Address bytes by record type digit; 0 where the type does not exist.
constexpr std::array<std::size_t, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
static_assert(kAddressBytes[1] == 2 && kAddressBytes[2] == 3 && kAddressBytes[3] == 4);
static_assert(kAddressBytes[7] == 4 && kAddressBytes[8] == 3 && kAddressBytes[9] == 2);
static_assert(kAddressBytes[4] == 0, "S4 is reserved");

// Returns -1 for a character that is not a hex digit, so the caller can point at it.
constexpr int NibbleValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Position is an offset into the text, and type is 0 when no record type has been read yet.
LoadFailure Failure(LoadProblem problem, std::size_t position, char type) {
  LoadFailure failure;
  failure.Problem = problem;
  failure.Format = InputFormat::Srecord;
  failure.Position = position;
  failure.RecordType = static_cast<std::uint8_t>(type);
  return failure;
}

// Reads hex byte pairs from the text, reporting the first fault.
class ByteReader {
 public:
  ByteReader(std::string_view text, std::size_t record, char type)
      : text_(text), record_(record), type_(type) {}

  // A pair that runs past the text is reported at the record's start, but a bad digit is reported
  // at its own character. For example, "3F" gives 3 << 4 | 15 = 0x3F.
  bool Read(std::size_t position, std::uint8_t& byte, LoadFailure& failure) const {
    if (position + 2 > text_.size()) {
      failure = Failure(LoadProblem::TruncatedRecord, record_, type_);
      return false;
    }
    const int high = NibbleValue(text_[position]);
    const int low = NibbleValue(text_[position + 1]);
    if (high < 0 || low < 0) {
      // The high digit is checked first, so the leftmost bad character is the one reported.
      const std::size_t at = high < 0 ? position : position + 1;
      failure = Failure(LoadProblem::WrongHexDigit, at, type_);
      failure.Byte = static_cast<unsigned char>(text_[at]);
      return false;
    }
    byte = static_cast<std::uint8_t>(high << 4 | low);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t record_;
  char type_;
};

}  // namespace

LoadFailure ConvertSrecord(Output& out, std::string_view text, Image& image, PlacementWatch* watch) {
  ImagePlacement placement(image, ImagePlacement::RegionChoice::FirstData, watch);
  // Only S1 to S3 records that were placed are counted, which is the number S5 and S6 must match.
  std::uint64_t data_records = 0;
  // The last record read was an S5 or S6 count that matched: a file may end
  // there (srec_cat writes no S9 when it knows no start address).
  bool counted = false;
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
  while (position < text.size()) {
    const char first = text[position];
    if (first == '\r' || first == '\n') {
      ++position;
      continue;
    }
    if (first != 'S') {
      LoadFailure result = Failure(LoadProblem::MissingRecordStart, position, 0);
      result.Byte = static_cast<unsigned char>(first);
      return result;
    }
    const std::size_t record = position;
    // A record needs at least the 'S' and its type digit.
    if (record + 1 >= text.size()) {
      return Failure(LoadProblem::TruncatedRecord, record, 0);
    }
    const char type = text[record + 1];
    // The type digit '4' maps to 0 in the table, so S4 is refused like any non-digit.
    if (type < '0' || type > '9' || kAddressBytes[static_cast<std::size_t>(type - '0')] == 0) {
      LoadFailure result = Failure(LoadProblem::UnknownRecordType, record, type);
      result.Byte = static_cast<unsigned char>(type);
      return result;
    }
    const std::size_t address_bytes = kAddressBytes[static_cast<std::size_t>(type - '0')];
    const ByteReader reader(text, record, type);
    LoadFailure failure;
    std::uint8_t count = 0;
    if (!reader.Read(record + 2, count, failure)) return failure;
    // The count must cover the address and the checksum. S1 needs at least 3: 2 address bytes, the
    // checksum, and no data.
    if (count < address_bytes + 1) return Failure(LoadProblem::CountTooSmall, record, type);

    // Address, data and checksum, checked before the record acts.
    bytes.resize(count);
    // The sum starts with the count and adds every byte except the last, which is the checksum.
    // Count 0x03 with address 00 00 gives a sum of 3, so the expected checksum is ~3 & 0xFF =
    // 0xFC.
    unsigned sum = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (!reader.Read(record + 4 + 2 * i, bytes[i], failure)) return failure;
      if (i + 1 < count) sum += bytes[i];
    }
    const auto expected = static_cast<std::uint8_t>(~sum & 0xFF);
    if (bytes[count - 1] != expected) {
      LoadFailure mismatch = Failure(LoadProblem::ChecksumMismatch, record, type);
      mismatch.ChecksumFound = bytes[count - 1];
      mismatch.ChecksumExpected = expected;
      return mismatch;
    }
    std::uint64_t address = 0;
    // The address is big-endian: S2 bytes 01 02 03 give 0x010203.
    for (std::size_t i = 0; i < address_bytes; ++i) address = address << 8 | bytes[i];
    const auto data = std::span<const std::uint8_t>(bytes).subspan(
        address_bytes, count - address_bytes - 1);
    out.Printf(4, "Record S%c, address %08lX, %zu data bytes\n", type,
                static_cast<unsigned long>(address), data.size());
    // Count and termination records hold their address alone.
    if (type >= '5' && !data.empty()) {
      LoadFailure wrong = Failure(LoadProblem::WrongRecordLength, record, type);
      wrong.Size = data.size();
      return wrong;
    }
    // Any record that is not a matching count clears the flag, so a count followed by more records
    // does not end the file.
    counted = false;

    switch (type) {
      case '0':  // header: a name or comment, nothing for the image
        break;
      case '1':
      case '2':
      case '3': {
        // The placement's failure is relabelled with this format, this record's position and its
        // type.
        if (LoadFailure placed = placement.Place(address, data, record); placed.Failed()) {
          placed.Format = InputFormat::Srecord;
          placed.Position = record;
          placed.RecordType = static_cast<std::uint8_t>(type);
          return placed;
        }
        ++data_records;
        break;
      }
      case '5':
      case '6':
        // The address field holds the count. After three data records, an S5 with address 0003
        // matches.
        if (address != data_records) {
          LoadFailure mismatch = Failure(LoadProblem::RecordCountMismatch, record, type);
          mismatch.Address = address;
          mismatch.DataRecords = data_records;
          return mismatch;
        }
        counted = true;
        break;
      default:  // S7, S8, S9: the end, with the start address
        // A start address of 0 leaves image.StartAddress untouched.
        if (address != 0) {
          image.StartAddress = address;
          image.StartAddressGiven = true;
        }
        // Any text after the termination record is never read.
        return {};
    }
    // Anything behind the checksum up to the line feed is not read.
    const std::size_t line_feed = text.find('\n', record + 4 + 2 * std::size_t{count});
    position = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
  }
  // Text that ends right after a matching count is complete. Any other ending, empty text
  // included, fails with MissingEndRecord at the end of the text.
  if (counted) return {};
  return Failure(LoadProblem::MissingEndRecord, text.size(), 0);
}

}  // namespace korvane
