#include "image/load_files.h"

#include <array>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "image/image_dump.h"
#include "image/input_file.h"
#include "image/intel_hex.h"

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

void PrintImageSize(const Image& image, FileSizeLines size_lines) {
  if (size_lines == FileSizeLines::Shown) {
    DebugPrintf(2, "\timage size : %ld\n", static_cast<long>(image.Length));
  }
}

int LoadHexFile(Image& image, const char* name, const std::vector<std::uint8_t>& contents,
                FileSizeLines size_lines) {
  DebugPrintf(3, "Converting file %s to binary format...\n", name);
  const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  const HexConversionResult result = ConvertIntelHex(text, image);
  if (result.Status != HexStatus::Ok) {
    return ReportHexFailure(name, text, result, image);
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
    return LoadHexFile(image, file.FileName, contents, size_lines);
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
