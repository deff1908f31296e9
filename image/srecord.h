// Motorola S-record text to the binary image.
//
// A record is 'S', a type digit, a count of the bytes that follow (two hex
// digits), the address (2 bytes for S0, S1, S5, S9; 3 for S2, S6, S8; 4
// for S3, S7), the data and a checksum: the ones' complement of the low
// byte of the sum of count, address and data bytes. S0 is a header, S1 to
// S3 carry data, S5 and S6 count the data records before them, S7 to S9
// end the file and give the start address. A file without its terminating
// record is taken as cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/image.h"

namespace korvane {

enum class SrecordStatus {
  Ok,
  MissingRecordStart,  // a byte other than 'S', CR or LF where a record must start
  WrongHexNibble,      // a non-hexadecimal character in count, address, data or checksum
  UnknownRecordType,   // S4, or a character other than a digit behind the 'S'
  CountTooSmall,       // the count leaves no room for the address and the checksum
  TruncatedRecord,     // the text ends inside a record
  ChecksumMismatch,    // the checksum does not match the record's bytes
  RecordCountMismatch, // an S5 or S6 count differs from the data records before it
  DataBelowImage,      // data below the image's Offset
  DataBeyondRegion,    // data reaching past Offset + 4 MiB
  NoMemory,            // the image could not be enlarged
  MissingTermination,  // the text ends without an S7, S8 or S9 record
};

struct SrecordResult {
  SrecordStatus Status = SrecordStatus::Ok;
  std::size_t Position = 0;  // the offending byte, or the 'S' of the offending record
  unsigned char Byte = 0;    // MissingRecordStart, WrongHexNibble, UnknownRecordType
  char RecordType = 0;       // the offending record's type digit
  // DataBelowImage, DataBeyondRegion: the record's address; NoMemory: the
  // size wanted; RecordCountMismatch: the count the record holds.
  std::uint64_t Address = 0;
  std::uint64_t DataRecords = 0;  // RecordCountMismatch: data records before it
  std::uint8_t ChecksumFound = 0;
  std::uint8_t ChecksumExpected = 0;
};

// Converts `text` into image.Bytes under the same rules as Intel HEX: the
// image's region is the 4 MiB region of the first data record unless data
// is already in the image; bytes no record supplies hold kErasedByte; the
// data records' bytes are marked file bytes. A start address other than 0
// becomes image.StartAddress (printed at level 1). Records are traced at
// level 4. Stops at the terminating record, or at the first failure (the
// image is then not to be used); reports nothing itself.
SrecordResult ConvertSrecord(std::string_view text, Image& image);

}  // namespace korvane
