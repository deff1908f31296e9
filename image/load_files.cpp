#include "image/load_files.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "base/status.h"
#include "image/elf_image.h"
#include "image/image_dump.h"
#include "image/load_failure_report.h"
#include "image/input_file.h"
#include "image/intel_hex.h"
#include "image/srecord.h"

namespace korvane {

namespace {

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
