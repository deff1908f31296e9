#include "image/load_failure_report.h"

#include <array>
#include <cstdint>

#include "base/debug_output.h"
#include "base/status.h"

namespace korvane {

namespace {

// The offending character as text for "%s": itself when printable, else
// "\xNN", so that no control byte (an Escape, a NUL) reaches the terminal.
std::array<char, 5> ShownCharacter(unsigned char byte) {
  if (byte > 0x20 && byte < 0x7F) return {static_cast<char>(byte), '\0', '\0', '\0', '\0'};
  constexpr char kDigits[] = "0123456789abcdef";
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F], '\0'};
}

// Messages the record formats (Intel HEX, S-record) share.

int ReportWrongNibble(const char* name, std::size_t line, unsigned char byte) {
  DebugPrintf(1, "Wrong Hex-Nibble %s (%02X) (file %s, line %zu)\n", ShownCharacter(byte).data(),
              static_cast<unsigned>(byte), name, line);
  return kLoadMalformedText;
}

int ReportChecksumMismatch(const char* name, std::size_t line, unsigned found,
                           unsigned expected) {
  DebugPrintf(1, "File %s, line %zu: record checksum is %02X, its bytes give %02X\n", name, line,
              found, expected);
  return kLoadChecksumMismatch;
}

int ReportRecordCutShort(const char* name, std::size_t line) {
  DebugPrintf(1, "File %s, line %zu: record cut short by the end of the file\n", name, line);
  return kLoadMalformedRecord;
}

int ReportDataBelowImage(const char* name, std::size_t line, std::uint64_t address,
                         const Image& image) {
  DebugPrintf(1,
              "File %s, line %zu: data record at address 0x%08lX lies below the image "
              "start 0x%08lX\n",
              name, line, static_cast<unsigned long>(address),
              static_cast<unsigned long>(image.Offset));
  return kLoadOutsideImage;
}

int ReportDataBeyondRegion(const char* name, std::size_t line, std::uint64_t address,
                           const Image& image) {
  DebugPrintf(1,
              "File %s, line %zu: data record at address 0x%08lX reaches beyond the 4 MiB "
              "region that starts at 0x%08lX\n",
              name, line, static_cast<unsigned long>(address),
              static_cast<unsigned long>(image.Offset));
  return kLoadOutsideImage;
}

int ReportNoMemory(const char* name, std::size_t line, std::uint64_t bytes) {
  DebugPrintf(1, "File %s, line %zu: not enough memory to enlarge the image to %lu bytes\n", name,
              line, static_cast<unsigned long>(bytes));
  return kLoadNoMemory;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

// Files of other formats fail at their first byte; say what they are.
bool ReportOtherFormat(const char* name, std::string_view text) {
  if (text.starts_with("\x7f" "ELF")) {
    DebugPrintf(1,
                "File %s is an ELF file, not Intel HEX: convert it (objcopy -O ihex), or give "
                "its raw binary after -bin\n",
                name);
    return true;
  }
  if (text.size() >= 2 && text[0] == 'S' && text[1] >= '0' && text[1] <= '9') {
    DebugPrintf(1,
                "File %s looks like an S-record file, not Intel HEX: convert it "
                "(objcopy -I srec -O ihex)\n",
                name);
    return true;
  }
  return false;
}

}  // namespace

int ReportHexFailure(const char* name, std::string_view text, const HexConversionResult& result,
                     const Image& image) {
  const std::size_t line = LineNumberAt(text, result.Position);
  switch (result.Status) {
    case HexStatus::Ok:
      return 0;
    case HexStatus::MissingRecordStart:
      if (result.Position == 0 && ReportOtherFormat(name, text)) {
        return kLoadMalformedText;
      }
      DebugPrintf(1, "Missing start of record (':') wrong byte %s / %02X (file %s, line %zu)\n",
                  ShownCharacter(result.Byte).data(), static_cast<unsigned>(result.Byte), name,
                  line);
      if (EndsWithIgnoringCase(name, ".bin")) {
        DebugPrintf(1, "(a raw binary file? name it after -bin)\n");
      }
      return kLoadMalformedText;
    case HexStatus::WrongHexNibble:
      return ReportWrongNibble(name, line, result.Byte);
    case HexStatus::ChecksumMismatch:
      return ReportChecksumMismatch(name, line, result.ChecksumFound, result.ChecksumExpected);
    case HexStatus::MissingEndOfFile:
      DebugPrintf(1, "File %s: no end-of-file record (file cut short?)\n", name);
      return kLoadNoEndRecord;
    case HexStatus::UnknownRecordType:
      DebugPrintf(1, "Error %d RecordType %02X not yet implemented\n", kLoadUnknownRecordType,
                  static_cast<unsigned>(result.RecordType));
      return kLoadUnknownRecordType;
    case HexStatus::RegionChange:
      DebugPrintf(1, "New Extended Linear Address Record [04] out of memory range\n");
      DebugPrintf(1, "Current Memory starts at: 0x%08X, new Address is: 0x%08X",
                  static_cast<unsigned>(image.Offset),
                  static_cast<unsigned>(result.Address));
      return kLoadRegionChange;
    case HexStatus::DataBelowImage:
      return ReportDataBelowImage(name, line, result.Address, image);
    case HexStatus::DataBeyondRegion:
      return ReportDataBeyondRegion(name, line, result.Address, image);
    case HexStatus::EmptyAddressValue:
      DebugPrintf(1, "File %s, line %zu: record type %02X holds no address\n", name, line,
                  static_cast<unsigned>(result.RecordType));
      return kLoadMalformedRecord;
    case HexStatus::ValueTooWide:
      DebugPrintf(1, "File %s, line %zu: record type %02X holds a value beyond 32-bit addresses\n",
                  name, line, static_cast<unsigned>(result.RecordType));
      return kLoadMalformedRecord;
    case HexStatus::TruncatedRecord:
      return ReportRecordCutShort(name, line);
    case HexStatus::NoMemory:
      return ReportNoMemory(name, line, result.Address);
  }
  return kLoadMalformedRecord;
}

int ReportSrecordFailure(const char* name, std::string_view text, const SrecordResult& result,
                         const Image& image) {
  const std::size_t line = LineNumberAt(text, result.Position);
  switch (result.Status) {
    case SrecordStatus::Ok:
      return 0;
    case SrecordStatus::MissingRecordStart:
      DebugPrintf(1, "Missing start of record ('S') wrong byte %s / %02X (file %s, line %zu)\n",
                  ShownCharacter(result.Byte).data(), static_cast<unsigned>(result.Byte), name,
                  line);
      return kLoadMalformedText;
    case SrecordStatus::WrongHexNibble:
      return ReportWrongNibble(name, line, result.Byte);
    case SrecordStatus::UnknownRecordType:
      DebugPrintf(1, "File %s, line %zu: unknown record type S%s\n", name, line,
                  ShownCharacter(result.Byte).data());
      return kLoadMalformedRecord;
    case SrecordStatus::CountTooSmall:
      DebugPrintf(1, "File %s, line %zu: S%c record too short for its address and checksum\n",
                  name, line, result.RecordType);
      return kLoadMalformedRecord;
    case SrecordStatus::TruncatedRecord:
      return ReportRecordCutShort(name, line);
    case SrecordStatus::ChecksumMismatch:
      return ReportChecksumMismatch(name, line, result.ChecksumFound, result.ChecksumExpected);
    case SrecordStatus::RecordCountMismatch:
      DebugPrintf(1, "File %s, line %zu: S%c record counts %lu data records, %lu come before it\n",
                  name, line, result.RecordType, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(result.DataRecords));
      return kLoadMalformedRecord;
    case SrecordStatus::DataBelowImage:
      return ReportDataBelowImage(name, line, result.Address, image);
    case SrecordStatus::DataBeyondRegion:
      return ReportDataBeyondRegion(name, line, result.Address, image);
    case SrecordStatus::NoMemory:
      return ReportNoMemory(name, line, result.Address);
    case SrecordStatus::MissingTermination:
      DebugPrintf(1, "File %s: no termination record S7, S8 or S9 (file cut short?)\n", name);
      return kLoadNoEndRecord;
  }
  return kLoadMalformedRecord;
}

int ReportElfFailure(const char* name, std::size_t file_size, const ElfResult& result,
                     const Image& image) {
  const auto address = static_cast<unsigned long>(result.Address);
  const auto size = static_cast<unsigned long>(result.Size);
  switch (result.Status) {
    case ElfStatus::Ok:
      return 0;
    case ElfStatus::HeaderCutShort:
      DebugPrintf(1, "File %s: ELF header cut short (the file holds %zu bytes)\n", name,
                  file_size);
      return kLoadMalformedRecord;
    case ElfStatus::Not32Bit:
      if (result.Class == 2) {
        DebugPrintf(1,
                    "File %s is a 64-bit ELF file: korvane loads 32-bit ELF files (built for "
                    "the target, e.g. with arm-none-eabi-gcc)\n",
                    name);
      } else {
        DebugPrintf(1, "File %s: unknown ELF class %u (neither 32- nor 64-bit)\n", name,
                    static_cast<unsigned>(result.Class));
      }
      return kLoadUnsupportedElf;
    case ElfStatus::NotLittleEndian:
      if (result.Encoding == 2) {
        DebugPrintf(1,
                    "File %s is a big-endian ELF file: korvane loads little-endian ELF files "
                    "(the byte order of LPC and ADuC70xx parts)\n",
                    name);
      } else {
        DebugPrintf(1, "File %s: unknown ELF byte order %u\n", name,
                    static_cast<unsigned>(result.Encoding));
      }
      return kLoadUnsupportedElf;
    case ElfStatus::ProgramHeadersOutside:
      DebugPrintf(1,
                  "File %s: the ELF program header table (0x%lX bytes at offset 0x%lX) does not "
                  "lie within the file (%zu bytes)\n",
                  name, size, address, file_size);
      return kLoadMalformedRecord;
    case ElfStatus::SegmentOutside:
      DebugPrintf(1,
                  "File %s: ELF program header %zu points beyond the end of the file (0x%lX "
                  "bytes at offset 0x%lX; the file holds %zu bytes)\n",
                  name, result.Segment, size, address, file_size);
      return kLoadMalformedRecord;
    case ElfStatus::SegmentBeyond4GiB:
      DebugPrintf(1,
                  "File %s: ELF program header %zu (0x%lX bytes at 0x%08lX) runs past the end "
                  "of the 32-bit address space\n",
                  name, result.Segment, size, address);
      return kLoadMalformedRecord;
    case ElfStatus::NothingLoadable:
      DebugPrintf(1,
                  "File %s: ELF file without loadable data (no PT_LOAD program header with "
                  "file data): nothing to download\n",
                  name);
      return kLoadUnsupportedElf;
    case ElfStatus::DataBelowImage:
      DebugPrintf(1,
                  "File %s: ELF program header %zu at address 0x%08lX lies below the image "
                  "start 0x%08lX\n",
                  name, result.Segment, address, static_cast<unsigned long>(image.Offset));
      return kLoadOutsideImage;
    case ElfStatus::DataBeyondRegion:
      DebugPrintf(1,
                  "File %s: ELF program header %zu at address 0x%08lX reaches beyond the 4 MiB "
                  "region that starts at 0x%08lX\n",
                  name, result.Segment, address, static_cast<unsigned long>(image.Offset));
      return kLoadOutsideImage;
    case ElfStatus::NoMemory:
      DebugPrintf(1, "File %s: not enough memory to enlarge the image to %lu bytes\n", name,
                  address);
      return kLoadNoMemory;
  }
  return kLoadMalformedRecord;
}

}  // namespace korvane
