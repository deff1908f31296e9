#include "image/load_files.h"

#include <array>
#include <string_view>
#include <vector>

#include "front/debug_output.h"
#include "front/process_exit.h"
#include "front/status.h"
#include "image/image_dump.h"
#include "image/input_file.h"
#include "image/intel_hex.h"

namespace korvane {

namespace {

// The offending character as text for "%s": itself, or "\0" for a NUL,
// which would otherwise end the message early.
std::array<char, 3> ShownCharacter(unsigned char byte) {
  if (byte == 0) return {'\\', '0', '\0'};
  return {static_cast<char>(byte), '\0', '\0'};
}

// Turns a failed conversion into its report. Malformed text ends the
// process; everything else becomes the loader's result.
int ReportHexFailure(const char* name, std::string_view text, const HexConversionResult& result,
                     const IspContext& context) {
  const std::size_t line = LineNumberAt(text, result.Position);
  switch (result.Status) {
    case HexStatus::Ok:
      return 0;
    case HexStatus::MissingRecordStart:
      DebugPrintf(1, "Missing start of record (':') wrong byte %s / %02X\n",
                  ShownCharacter(result.Byte).data(), static_cast<unsigned>(result.Byte));
      ExitProcess(kExitLoadFailed);
    case HexStatus::WrongHexNibble:
      DebugPrintf(1, "Wrong Hex-Nibble %s (%02X)\n", ShownCharacter(result.Byte).data(),
                  static_cast<unsigned>(result.Byte));
      ExitProcess(kExitLoadFailed);
    case HexStatus::UnknownRecordType:
      DebugPrintf(1, "Error %d RecordType %02X not yet implemented\n", kLoadUnknownRecordType,
                  static_cast<unsigned>(result.RecordType));
      return kLoadUnknownRecordType;
    case HexStatus::RegionChange:
      DebugPrintf(1, "New Extended Linear Address Record [04] out of memory range\n");
      DebugPrintf(1, "Current Memory starts at: 0x%08X, new Address is: 0x%08X",
                  static_cast<unsigned>(context.ImageOffset),
                  static_cast<unsigned>(result.Address));
      return kLoadRegionChange;
    case HexStatus::DataBelowImage:
      DebugPrintf(1,
                  "File %s, line %zu: data record at address 0x%08lX lies below the image "
                  "start 0x%08lX\n",
                  name, line, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(context.ImageOffset));
      return kLoadOutsideImage;
    case HexStatus::DataBeyondRegion:
      DebugPrintf(1,
                  "File %s, line %zu: data record at address 0x%08lX reaches beyond the 4 MiB "
                  "region that starts at 0x%08lX\n",
                  name, line, static_cast<unsigned long>(result.Address),
                  static_cast<unsigned long>(context.ImageOffset));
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

int LoadHexFile(IspContext& context, const char* name, const std::vector<std::uint8_t>& contents) {
  DebugPrintf(3, "Converting file %s to binary format...\n", name);
  const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
  const HexConversionResult result = ConvertIntelHex(text, context);
  if (result.Status != HexStatus::Ok) {
    return ReportHexFailure(name, text, result, context);
  }
  DebugPrintf(2, "\tconverted to binary format...\n");
  if (debug_level >= 4) {
    WriteImageDump(context);
  }
  DebugPrintf(2, "\timage size : %ld\n", static_cast<long>(context.ImageLength));
  return 0;
}

int LoadOneFile(IspContext& context, const FileListNode& node) {
  DebugPrintf(3, "Attempt to read File %s\n", node.FileName);
  std::vector<std::uint8_t> contents;
  if (const int result = ReadInputFile(node.FileName, contents); result != 0) {
    return result;
  }
  DebugPrintf(2, "File %s:\n\tloaded...\n", node.FileName);

  if (node.IsHex) {
    return LoadHexFile(context, node.FileName, contents);
  }
  // A raw binary replaces whatever the earlier files built; the addresses
  // they set stay.
  context.ImageLength = contents.size();
  context.Image = std::move(contents);
  DebugPrintf(2, "\timage size : %ld\n", static_cast<long>(context.ImageLength));
  return 0;
}

}  // namespace

int LoadFiles1(IspContext& context, const FileListNode* node) {
  if (node == nullptr) {
    DebugPrintf(1, "No input file given: name the image to download on the command line.\n");
    return kLoadNoInputFile;
  }
  // The list holds the newest name first; the files are loaded in the order
  // they were named, each acting on the image the earlier ones left.
  std::vector<const FileListNode*> named_order;
  for (const FileListNode* at = node; at != nullptr; at = at->Next.get()) {
    if (at->Next) {
      DebugPrintf(3, "Follow file list %s\n", at->FileName);
    }
    named_order.push_back(at);
  }
  for (auto it = named_order.rbegin(); it != named_order.rend(); ++it) {
    if (const int result = LoadOneFile(context, **it); result != 0) {
      return result;
    }
  }
  return 0;
}

}  // namespace korvane
