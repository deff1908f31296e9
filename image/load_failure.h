// Why an input file could not be turned into the image: one value for every
// reader (Intel HEX, S-record, ELF), for the placement rules they share and
// for reading the files. load_failure_report.h words it; the run carries the
// problem as the code of a LoadFailed result (base/result.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"

namespace korvane {

// The numbers travel as Result::Code(). The problems that had a loader
// result of their own keep its number.
enum class LoadProblem : std::uint16_t {
  None = 0,
  // The file list and reading the files.
  NoInputFile = 67,  // the file list is empty
  CannotOpen = 61,
  ReadError = 64,    // the file could not be read whole (a directory, an I/O error)
  NotAFile = 72,     // a device, or input larger than any image
  NoMemory = 63,     // the file or the image could not be held in memory
  // Records of the text formats.
  MissingRecordStart = 80,  // a byte other than the record mark, CR or LF where a record starts
  WrongHexDigit = 81,       // a non-hexadecimal character in a record's fields
  UnknownRecordType = 55,   // Intel HEX above 05; S4, or no digit behind the 'S'
  TruncatedRecord = 82,     // the text ends inside a record
  ChecksumMismatch = 70,    // a record's checksum does not match its bytes
  MissingEndRecord = 71,    // the text ends without its end-of-file or termination record
  // An address or start record whose data is not its type's size: Intel
  // HEX 02 and 04 hold 2 bytes, 03 and 05 hold 4; S5 to S9 hold their
  // address alone.
  WrongRecordLength = 83,
  CountTooSmall = 85,        // S-record count without room for the address and checksum
  RecordCountMismatch = 86,  // S5 or S6 count differs from the data records before it
  // Placing the data (image/image_placement.h).
  RegionChange = 69,      // data in a third 4 MiB region (kMaxImageRegions)
  DataBelowImage = 87,    // data below the image's Offset
  DataBeyondRegion = 88,  // data reaching past Offset + 4 MiB
  OverlappingData = 96,   // data giving a byte an earlier record filled another value
  // ELF files.
  ElfHeaderCutShort = 89,
  ElfNot32Bit = 90,               // ELFCLASS64, or an unknown class
  ElfNotLittleEndian = 91,        // ELFDATA2MSB, or an unknown data encoding
  ElfProgramHeadersOutside = 92,  // the program header table reaches beyond the file
  ElfSegmentOutside = 93,         // a segment's file data reaches beyond the file
  ElfSegmentBeyond4GiB = 94,      // a segment's addresses pass 0xFFFFFFFF
  ElfNothingLoadable = 95,        // no PT_LOAD program header with file data
  ElfNotArm = 97,                 // e_machine other than EM_ARM
};

// The reader that found the problem; some messages differ by format.
enum class InputFormat : std::uint8_t { IntelHex, Srecord, Elf };

// A problem and what its message needs; only the fields the problem names
// are set.
struct [[nodiscard]] LoadFailure {
  LoadProblem Problem = LoadProblem::None;
  InputFormat Format = InputFormat::IntelHex;
  // Text formats: the offending byte, or the start of the offending record
  // (the text's size when the end record is missing).
  std::size_t Position = 0;
  std::size_t Segment = 0;  // ELF: index of the offending program header
  // MissingRecordStart, WrongHexDigit, S-record UnknownRecordType: the
  // character found; ElfNot32Bit: e_ident[EI_CLASS]; ElfNotLittleEndian:
  // e_ident[EI_DATA]; OverlappingData: the new value of the byte.
  unsigned char Byte = 0;
  std::uint8_t EarlierByte = 0;  // OverlappingData: the value placed before
  // Intel HEX: the offending record's type; S-record: its type digit.
  std::uint8_t RecordType = 0;
  // RegionChange: the new extended base address; DataBelowImage and
  // DataBeyondRegion: the data's address; NoMemory: the image size wanted;
  // RecordCountMismatch: the count the record holds; OverlappingData: the
  // first address whose byte differs; ElfNotArm: e_machine; ElfProgramHeadersOutside
  // and ElfSegmentOutside: the file offset; ElfSegmentBeyond4GiB: the address.
  std::uint64_t Address = 0;
  // ELF: the size that goes with Address; WrongRecordLength: the record's
  // data bytes.
  std::uint64_t Size = 0;
  std::uint64_t DataRecords = 0;  // RecordCountMismatch: data records before it
  // ChecksumMismatch: the checksum the record holds and the one its bytes give.
  std::uint8_t ChecksumFound = 0;
  std::uint8_t ChecksumExpected = 0;

  constexpr bool Failed() const { return Problem != LoadProblem::None; }
};

// The run's result for a load that failed with `problem`: exit status 1.
constexpr Result LoadFailed(LoadProblem problem) {
  return Result::Failure(Reason::LoadFailed, Step::Load, static_cast<std::uint16_t>(problem));
}

// The problem a load's result carries; None for any other result.
constexpr LoadProblem LoadProblemOf(const Result& result) {
  return result.Is(Reason::LoadFailed) && result.At() == Step::Load
             ? static_cast<LoadProblem>(result.Code())
             : LoadProblem::None;
}

static_assert(LoadFailed(LoadProblem::CannotOpen).ExitStatus() == kExitLoadFailed);
static_assert(LoadProblemOf(LoadFailed(LoadProblem::RegionChange)) == LoadProblem::RegionChange);

}  // namespace korvane
