#include "image/load_files.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "image/elf_image.h"
#include "image/image_dump.h"
#include "image/input_file.h"
#include "image/intel_hex.h"
#include "image/srecord.h"

namespace korvane {

namespace {

// The offending character as text for "%s": itself when printable, else
// "\xNN", so that no control byte (an Escape, a NUL) reaches the terminal.
std::array<char, 5> ShownCharacter(unsigned char byte) {
  if (byte > 0x20 && byte < 0x7F) return {static_cast<char>(byte), '\0', '\0', '\0', '\0'};
  constexpr char kDigits[] = "0123456789abcdef";
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F], '\0'};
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

// Turns a failed conversion into its report and the loader's result.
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
      DebugPrintf(1, "Wrong Hex-Nibble %s (%02X) (file %s, line %zu)\n",
                  ShownCharacter(result.Byte).data(), static_cast<unsigned>(result.Byte), name,
                  line);
      return kLoadMalformedText;
    case HexStatus::ChecksumMismatch:
      DebugPrintf(1, "File %s, line %zu: record checksum is %02X, its bytes give %02X\n", name,
                  line, static_cast<unsigned>(result.ChecksumFound),
                  static_cast<unsigned>(result.ChecksumExpected));
      return kLoadChecksumMismatch;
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
      DebugPrintf(1,
                  "File %s, line %zu: data record at address 0x%08lX lies below the image "
                  "start 0x%08lX\n",
                  name, line, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(image.Offset));
      return kLoadOutsideImage;
    case HexStatus::DataBeyondRegion:
      DebugPrintf(1,
                  "File %s, line %zu: data record at address 0x%08lX reaches beyond the 4 MiB "
                  "region that starts at 0x%08lX\n",
                  name, line, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(image.Offset));
      return kLoadOutsideImage;
    case HexStatus::EmptyAddressValue:
      DebugPrintf(1, "File %s, line %zu: record type %02X holds no address\n", name, line,
                  static_cast<unsigned>(result.RecordType));
      return kLoadMalformedRecord;
    case HexStatus::ValueTooWide:
      DebugPrintf(1, "File %s, line %zu: record type %02X holds a value beyond 32-bit addresses\n",
                  name, line, static_cast<unsigned>(result.RecordType));
      return kLoadMalformedRecord;
    case HexStatus::TruncatedRecord:
      DebugPrintf(1, "File %s, line %zu: record cut short by the end of the file\n", name, line);
      return kLoadMalformedRecord;
    case HexStatus::NoMemory:
      DebugPrintf(1, "File %s, line %zu: not enough memory to enlarge the image to %lu bytes\n",
                  name, line, static_cast<unsigned long>(result.Address));
      return kLoadNoMemory;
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
      DebugPrintf(1, "Wrong Hex-Nibble %s (%02X) (file %s, line %zu)\n",
                  ShownCharacter(result.Byte).data(), static_cast<unsigned>(result.Byte), name,
                  line);
      return kLoadMalformedText;
    case SrecordStatus::UnknownRecordType:
      DebugPrintf(1, "File %s, line %zu: unknown record type S%s\n", name, line,
                  ShownCharacter(result.Byte).data());
      return kLoadMalformedRecord;
    case SrecordStatus::CountTooSmall:
      DebugPrintf(1, "File %s, line %zu: S%c record too short for its address and checksum\n",
                  name, line, result.RecordType);
      return kLoadMalformedRecord;
    case SrecordStatus::TruncatedRecord:
      DebugPrintf(1, "File %s, line %zu: record cut short by the end of the file\n", name, line);
      return kLoadMalformedRecord;
    case SrecordStatus::ChecksumMismatch:
      DebugPrintf(1, "File %s, line %zu: record checksum is %02X, its bytes give %02X\n", name,
                  line, static_cast<unsigned>(result.ChecksumFound),
                  static_cast<unsigned>(result.ChecksumExpected));
      return kLoadChecksumMismatch;
    case SrecordStatus::RecordCountMismatch:
      DebugPrintf(1, "File %s, line %zu: S%c record counts %lu data records, %lu come before it\n",
                  name, line, result.RecordType, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(result.DataRecords));
      return kLoadMalformedRecord;
    case SrecordStatus::DataBelowImage:
      DebugPrintf(1,
                  "File %s, line %zu: data record at address 0x%08lX lies below the image "
                  "start 0x%08lX\n",
                  name, line, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(image.Offset));
      return kLoadOutsideImage;
    case SrecordStatus::DataBeyondRegion:
      DebugPrintf(1,
                  "File %s, line %zu: data record at address 0x%08lX reaches beyond the 4 MiB "
                  "region that starts at 0x%08lX\n",
                  name, line, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(image.Offset));
      return kLoadOutsideImage;
    case SrecordStatus::NoMemory:
      DebugPrintf(1, "File %s, line %zu: not enough memory to enlarge the image to %lu bytes\n",
                  name, line, static_cast<unsigned long>(result.Address));
      return kLoadNoMemory;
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

// The format of a file read by content: ELF by its magic bytes, S-record
// by an 'S' where the first record starts, Intel HEX otherwise (whose
// messages then name whatever else the file holds).
enum class ContentFormat { IntelHex, Srecord, Elf };

ContentFormat FormatByContent(const std::vector<std::uint8_t>& contents) {
  if (LooksLikeElf(contents)) return ContentFormat::Elf;
  const auto first = std::find_if(contents.begin(), contents.end(),
                                  [](std::uint8_t byte) { return byte != '\r' && byte != '\n'; });
  if (first != contents.end() && *first == 'S') return ContentFormat::Srecord;
  return ContentFormat::IntelHex;
}

void PrintImageSize(const Image& image, FileSizeLines size_lines) {
  if (size_lines == FileSizeLines::Shown) {
    DebugPrintf(2, "\timage size : %ld\n", static_cast<long>(image.Length));
  }
}

int ConvertContents(Image& image, const char* name, const std::vector<std::uint8_t>& contents,
                    ContentFormat format) {
  const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  switch (format) {
    case ContentFormat::Elf:
      return ReportElfFailure(name, contents.size(), ConvertElf(contents, image), image);
    case ContentFormat::Srecord:
      return ReportSrecordFailure(name, text, ConvertSrecord(text, image), image);
    case ContentFormat::IntelHex:
      break;
  }
  const HexConversionResult result = ConvertIntelHex(text, image);
  if (result.Status != HexStatus::Ok) {
    return ReportHexFailure(name, text, result, image);
  }
  return 0;
}

int LoadAddressedFile(Image& image, const char* name, const std::vector<std::uint8_t>& contents,
                ContentFormat format, FileSizeLines size_lines) {
  DebugPrintf(3, "Converting file %s to binary format...\n", name);
  if (const int result = ConvertContents(image, name, contents, format); result != 0) {
    return result;
  }
  DebugPrintf(2, "\tconverted to binary format...\n");
  if (DebugLevel() >= 4) {
    WriteImageDump(image);
  }
  PrintImageSize(image, size_lines);
  return 0;
}

int LoadOneFile(Image& image, const InputFile& file, FileSizeLines size_lines) {
  DebugPrintf(3, "Attempt to read File %s\n", file.FileName);
  std::vector<std::uint8_t> contents;
  if (const int result = ReadInputFile(file.FileName, contents); result != 0) {
    return result;
  }
  DebugPrintf(2, "File %s:\n\tloaded...\n", file.FileName);

  if (file.Format == FileFormat::Hex) {
    return LoadAddressedFile(image, file.FileName, contents, ContentFormat::IntelHex, size_lines);
  }
  if (file.Format == FileFormat::ByContent) {
    return LoadAddressedFile(image, file.FileName, contents, FormatByContent(contents), size_lines);
  }
  // A raw binary replaces whatever the earlier files built; the addresses
  // they set stay.
  image.Length = contents.size();
  image.Bytes = std::move(contents);
  image.FileBytes.assign(image.Bytes.size(), true);
  PrintImageSize(image, size_lines);
  return 0;
}

}  // namespace

int LoadFiles1(std::span<const InputFile> files, Image& image, FileSizeLines size_lines) {
  if (files.empty()) {
    DebugPrintf(1, "No input file given: name the image to download on the command line.\n");
    return kLoadNoInputFile;
  }
  // Traced from the last file named back to the second, as the list is
  // followed from its newest entry.
  for (std::size_t i = files.size(); i-- > 1;) {
    DebugPrintf(3, "Follow file list %s\n", files[i].FileName);
  }
  // Each file acts on the image the earlier ones left.
  for (const InputFile& file : files) {
    if (const int result = LoadOneFile(image, file, size_lines); result != 0) {
      return result;
    }
  }
  return 0;
}

}  // namespace korvane
