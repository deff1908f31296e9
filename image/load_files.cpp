#include "image/load_files.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "image/elf_image.h"
#include "image/image_dump.h"
#include "image/input_file.h"
#include "image/intel_hex.h"
#include "image/load_failure.h"
#include "image/load_failure_report.h"
#include "image/srecord.h"

namespace korvane {

namespace {

// The format of a file read by content: ELF by its magic bytes, S-record
// by an 'S' where the first record starts, Intel HEX otherwise (whose
// messages then name whatever else the file holds).
InputFormat FormatByContent(const std::vector<std::uint8_t>& contents) {
  if (LooksLikeElf(contents)) return InputFormat::Elf;
  const auto first = std::find_if(contents.begin(), contents.end(),
                                  [](std::uint8_t byte) { return byte != '\r' && byte != '\n'; });
  if (first != contents.end() && *first == 'S') return InputFormat::Srecord;
  return InputFormat::IntelHex;
}

void PrintImageSize(const Image& image, FileSizeLines size_lines) {
  if (size_lines == FileSizeLines::Shown) {
    DebugPrintf(2, "\timage size : %ld\n", static_cast<long>(image.Length));
  }
}

// `text` is `contents` as characters.
LoadFailure ConvertContents(Image& image, const std::vector<std::uint8_t>& contents,
                            std::string_view text, InputFormat format) {
  switch (format) {
    case InputFormat::Elf:
      return ConvertElf(contents, image);
    case InputFormat::Srecord:
      return ConvertSrecord(text, image);
    case InputFormat::IntelHex:
      break;
  }
  return ConvertIntelHex(text, image);
}

LoadProblem LoadAddressedFile(Image& image, const char* name,
                              const std::vector<std::uint8_t>& contents, InputFormat format,
                              FileSizeLines size_lines) {
  DebugPrintf(3, "Converting file %s to binary format...\n", name);
  const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  if (const LoadFailure failure = ConvertContents(image, contents, text, format);
      failure.Failed()) {
    ReportLoadFailure(name, text, failure, image);
    return failure.Problem;
  }
  DebugPrintf(2, "\tconverted to binary format...\n");
  if (DebugLevel() >= 4) {
    WriteImageDump(image);
  }
  PrintImageSize(image, size_lines);
  return LoadProblem::None;
}

LoadProblem LoadOneFile(Image& image, const InputFile& file, FileSizeLines size_lines) {
  DebugPrintf(3, "Attempt to read File %s\n", file.FileName);
  std::vector<std::uint8_t> contents;
  if (const LoadProblem problem = ReadInputFile(file.FileName, contents);
      problem != LoadProblem::None) {
    return problem;
  }
  DebugPrintf(2, "File %s:\n\tloaded...\n", file.FileName);

  if (file.Format == FileFormat::Hex) {
    return LoadAddressedFile(image, file.FileName, contents, InputFormat::IntelHex, size_lines);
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
  return LoadProblem::None;
}

}  // namespace

Result LoadInputFiles(std::span<const InputFile> files, Image& image, FileSizeLines size_lines) {
  if (files.empty()) {
    DebugPrintf(1, "No input file given: name the image to download on the command line.\n");
    return LoadFailed(LoadProblem::NoInputFile);
  }
  // Traced from the last file named back to the second, as the list is
  // followed from its newest entry.
  for (std::size_t i = files.size(); i-- > 1;) {
    DebugPrintf(3, "Follow file list %s\n", files[i].FileName);
  }
  // Each file acts on the image the earlier ones left.
  for (const InputFile& file : files) {
    if (const LoadProblem problem = LoadOneFile(image, file, size_lines);
        problem != LoadProblem::None) {
      return LoadFailed(problem);
    }
  }
  return Result::Success();
}

}  // namespace korvane
