// Intel HEX text to the binary image.
//
// Record layout from the colon at position p: p+1..p+2 data length,
// p+3..p+6 16-bit address, p+7..p+8 type, then 2 x length data digits and
// two checksum digits; the checksum makes the record's bytes sum to 0 mod
// 256. Anything after the checksum up to the line feed is not read. The
// text must end with an end-of-file record (type 01): a file cut at a line
// boundary is otherwise indistinguishable from a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/image.h"

namespace korvane {

// The image never reaches beyond one 4 MiB region: its bytes lie in
// [Offset, Offset + kImageRegionSize). This is the granule of the
// Extended Linear Address rule (LPC18xx/43xx flash banks A and B sit in
// different regions), it holds every supported part's flash, and it bounds
// what a hostile file can make the loader allocate.
inline constexpr std::uint64_t kImageRegionSize = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kImageRegionMask = 0xFFC00000;

enum class HexStatus {
  Ok,
  MissingRecordStart,  // a byte other than ':', CR or LF where a record must start
  WrongHexNibble,      // a non-hexadecimal character in a header or data field
  UnknownRecordType,   // record type above 05
  RegionChange,        // an 04 record leaves the 4 MiB region the image already holds data in
  DataBelowImage,      // a data record addresses memory below Offset
  DataBeyondRegion,    // a data record reaches past Offset + 4 MiB
  EmptyAddressValue,   // an 02 or 04 record without data digits
  ValueTooWide,        // an 02-05 value that does not give a 32-bit address
  TruncatedRecord,     // the text ends inside a record's header or data field
  NoMemory,            // the image could not be enlarged
  ChecksumMismatch,    // the record's checksum does not match its bytes
  MissingEndOfFile,    // the text ends without an end-of-file record
};

struct HexConversionResult {
  HexStatus Status = HexStatus::Ok;
  std::size_t Position = 0;     // offending byte, or the colon of the offending record
  unsigned char Byte = 0;       // MissingRecordStart, WrongHexNibble: the character found
  std::uint8_t RecordType = 0;  // the offending record's type
  // RegionChange: the new extended base address; DataBelowImage and
  // DataBeyondRegion: the record's real address; NoMemory: the size wanted.
  std::uint64_t Address = 0;
  // ChecksumMismatch: the checksum the record holds and the one its bytes give.
  std::uint8_t ChecksumFound = 0;
  std::uint8_t ChecksumExpected = 0;
};

// Converts `text` record by record into image.Bytes, growing it as the
// records demand (new bytes hold kErasedByte), marks the bytes of data
// records as file bytes, and sets Length, Offset, StartAddress and
// AddressFromFile. Stops at an 01 record; reaching the end of the text
// first is MissingEndOfFile. Traces records at level 4, growth at level 3, start addresses at
// level 1; reports no failure itself: the caller names the file. Stops at
// the first failure; the image is then not to be used.
//
// Image data already present (Length > 0) counts as placed, so an 04
// record naming another region than Offset is refused even before this
// text's first data record.
HexConversionResult ConvertIntelHex(std::string_view text, Image& image);

// 1-based line of `position` in `text`.
std::size_t LineNumberAt(std::string_view text, std::size_t position);

}  // namespace korvane
