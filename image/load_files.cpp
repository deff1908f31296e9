#include "image/load_files.h"

#include <algorithm>
#include <optional>
#include <string>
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

void PrintImageSize(Output& out, const Image& image, FileSizeLines size_lines) {
  if (size_lines == FileSizeLines::Shown) {
    out.Printf(2, "\timage size : %ld\n", static_cast<long>(image.Length));
  }
}

std::string_view AsText(const std::vector<std::uint8_t>& contents) {
  return {reinterpret_cast<const char*>(contents.data()), contents.size()};
}

LoadFailure ConvertContents(Output& out, Image& image, const std::vector<std::uint8_t>& contents,
                            InputFormat format, PlacementWatch* watch = nullptr) {
  switch (format) {
    case InputFormat::Elf:
      return ConvertElf(out, contents, image, watch);
    case InputFormat::Srecord:
      return ConvertSrecord(out, AsText(contents), image, watch);
    case InputFormat::IntelHex:
      break;
  }
  return ConvertIntelHex(out, AsText(contents), image, watch);
}

// A file whose data is in the image, kept to name the earlier of two
// records that overlap.
struct LoadedFile {
  const char* Name = nullptr;
  std::optional<InputFormat> Format;  // none: a raw binary
  std::vector<std::uint8_t> Contents;
};

// The record of `file` that last placed data at `watch.Address` (before
// `watch.Before`), found by reading the file again into an image of its own.
std::optional<std::size_t> RecordPlacing(Output& out, const LoadedFile& file, PlacementWatch watch) {
  Image scratch;
  static_cast<void>(ConvertContents(out, scratch, file.Contents, *file.Format, &watch));
  return watch.Position;
}

// "line 3" or "ELF program header 2" of a file in `format`.
std::string RecordName(InputFormat format, const std::vector<std::uint8_t>& contents,
                       std::size_t position) {
  if (format == InputFormat::Elf) return "ELF program header " + std::to_string(position);
  return "line " + std::to_string(LineNumberAt(AsText(contents), position));
}

// Where the byte at `failure.Address` that the current file's record
// contradicts came from: a record of the current file, or of a file loaded
// before it (the latest that placed it).
std::string EarlierPlace(Output& out, const LoadedFile& current, const LoadFailure& failure,
                         const std::vector<LoadedFile>& loaded) {
  const std::size_t at = current.Format == InputFormat::Elf ? failure.Segment : failure.Position;
  if (const auto position = RecordPlacing(out, current, {failure.Address, at, std::nullopt})) {
    return RecordName(*current.Format, current.Contents, *position);
  }
  for (auto file = loaded.rbegin(); file != loaded.rend(); ++file) {
    const std::string prefix = std::string("file ") + file->Name;
    if (!file->Format) return prefix + " (raw binary)";
    if (const auto position = RecordPlacing(out, *file, {failure.Address, SIZE_MAX, std::nullopt})) {
      return prefix + ", " + RecordName(*file->Format, file->Contents, *position);
    }
  }
  return "an earlier file";
}

LoadProblem LoadAddressedFile(Output& out, SystemInterface& system, ImageDump& dump, Image& image,
                              LoadedFile file, FileSizeLines size_lines,
                              std::vector<LoadedFile>& loaded) {
  out.Printf(3, "Converting file %s to binary format...\n", file.Name);
  image.StartAddressGiven = false;
  if (const LoadFailure failure = ConvertContents(out, image, file.Contents, *file.Format);
      failure.Failed()) {
    const std::string earlier = failure.Problem == LoadProblem::OverlappingData
                                    ? EarlierPlace(out, file, failure, loaded)
                                    : std::string();
    ReportLoadFailure(out, file.Name, AsText(file.Contents), failure, image, earlier);
    return failure.Problem;
  }
  out.Printf(2, "File %s:\n\tloaded...\n", file.Name);
  if (image.StartAddressGiven) {
    out.Printf(1, "Start Address = 0x%08X\n", static_cast<unsigned>(image.StartAddress));
  }
  out.Printf(2, "\tconverted to binary format...\n");
  if (out.Level() >= 4) {
    dump.Write(out, system, image);
  }
  PrintImageSize(out, image, size_lines);
  loaded.push_back(std::move(file));
  return LoadProblem::None;
}

LoadProblem LoadOneFile(Output& out, SystemInterface& system, ImageDump& dump, Image& image,
                        const InputFile& file, FileSizeLines size_lines,
                        std::vector<LoadedFile>& loaded) {
  out.Printf(3, "Attempt to read File %s\n", file.FileName);
  std::vector<std::uint8_t> contents;
  if (const LoadProblem problem = ReadInputFile(out, system, file.FileName, contents);
      problem != LoadProblem::None) {
    return problem;
  }
  if (file.Format != FileFormat::Binary) {
    const InputFormat format =
        file.Format == FileFormat::Hex ? InputFormat::IntelHex : FormatByContent(contents);
    return LoadAddressedFile(out, system, dump, image, {file.FileName, format, std::move(contents)},
                             size_lines, loaded);
  }
  out.Printf(2, "File %s:\n\tloaded...\n", file.FileName);
  // A raw binary replaces whatever the earlier files built; the addresses
  // they set stay.
  image.Length = contents.size();
  image.Bytes = std::move(contents);
  image.FileBytes.assign(image.Bytes.size(), true);
  image.MoreRegions.clear();
  loaded.clear();
  loaded.push_back({file.FileName, std::nullopt, {}});
  PrintImageSize(out, image, size_lines);
  return LoadProblem::None;
}

}  // namespace

Result LoadInputFiles(Output& out, SystemInterface& system, ImageDump& dump,
                      std::span<const InputFile> files, Image& image, FileSizeLines size_lines) {
  if (files.empty()) {
    out.Printf(1, "No input file given: name the image to download on the command line.\n");
    return LoadFailed(LoadProblem::NoInputFile);
  }
  // Traced from the last file named back to the second, as the list is
  // followed from its newest entry.
  for (std::size_t i = files.size(); i-- > 1;) {
    out.Printf(3, "Follow file list %s\n", files[i].FileName);
  }
  // Each file acts on the image the earlier ones left.
  std::vector<LoadedFile> loaded;
  for (const InputFile& file : files) {
    if (const LoadProblem problem = LoadOneFile(out, system, dump, image, file, size_lines, loaded);
        problem != LoadProblem::None) {
      return LoadFailed(problem);
    }
  }
  return Result::Success();
}

}  // namespace korvane
