#include "front/operation_option.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "base/debug_output.h"

namespace korvane {

namespace {

std::optional<std::uint64_t> NumberValue(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value, base);
  if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ReadRange> ReadRangeValue(std::string_view value) {
  if (value.empty()) return ReadRange{};
  if (value.front() != '=') return std::nullopt;
  value.remove_prefix(1);
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> address = NumberValue(value.substr(0, comma));
  const std::optional<std::uint64_t> length = NumberValue(value.substr(comma + 1));
  constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;
  if (!address || !length || *address % 4 != 0 || *length % 4 != 0 || *length == 0 ||
      *address >= kAddressSpace || *length > kAddressSpace - *address) {
    return std::nullopt;
  }
  return ReadRange{true, *address, *length};
}

const char* OperationOptionName(FlashOperation operation) {
  switch (operation) {
    case FlashOperation::ReadBack:
      return "-readback";
    case FlashOperation::VerifyOnly:
      return "-verifyonly";
    case FlashOperation::EraseOnly:
      return "-eraseonly";
    case FlashOperation::BlankCheck:
      return "-blankcheck";
    case FlashOperation::SerialNumber:
      return "-serialnumber";
    case FlashOperation::None:
      break;
  }
  return "";
}

bool SelectOperation(RunOptions& options, FlashOperation operation) {
  const FlashOperation chosen = options.Download.Operation;
  if (chosen != FlashOperation::None && chosen != operation) {
    DebugPrintf(1, "%s cannot go with %s: one operation per run.\n",
                OperationOptionName(operation), OperationOptionName(chosen));
    return false;
  }
  options.Download.Operation = operation;
  // Only -verifyonly reads its files as an image; the others need none.
  options.ProgramChip = false;
  return true;
}

bool CheckOperationCommandLine(const RunOptions& options) {
  const FlashOperation operation = options.Download.Operation;
  if (operation == FlashOperation::None) {
    return true;
  }
  const char* name = OperationOptionName(operation);
  bool valid = true;
  if (options.Family == TargetFamily::AnalogDevices) {
    DebugPrintf(1,
                "%s is for NXP LPC parts: the ADuC70xx download loader offers no such command "
                "to korvane.\n",
                name);
    valid = false;
  }
  std::string others;
  if (options.Download.DetectOnly) others += " -detectonly";
  if (options.Download.WipeDevice) others += " -wipe";
  if (options.Terminal.TerminalAfterUpload) others += " -term";
  if (options.Terminal.TerminalOnly) others += " -termonly";
  if (!others.empty()) {
    DebugPrintf(1, "%s cannot go with%s: it stands alone.\n", name, others.c_str());
    valid = false;
  }
  const bool needs_files =
      operation == FlashOperation::ReadBack || operation == FlashOperation::VerifyOnly;
  if (needs_files && options.FileList.empty()) {
    DebugPrintf(1, "%s needs %s.\n", name,
                operation == FlashOperation::ReadBack
                    ? "a file to write (flash.bin for raw binary, flash.hex for Intel HEX)"
                    : "the image files to compare with the flash");
    valid = false;
  }
  if (!needs_files && !options.FileList.empty()) {
    DebugPrintf(1, "%s takes no file: \"%s\".\n", name, options.FileList.front().FileName);
    valid = false;
  }
  return valid;
}

}  // namespace korvane
