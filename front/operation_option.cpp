/*
 * Parses and checks the flash-operation options. The -readback text becomes an address and length
 * aligned to 4 and inside the 32-bit address space. SelectOperation records the one operation a
 * run may have and turns off programming. CheckOperationCommandLine refuses an operation combined
 * with other options, the wrong family, or the wrong files. Each refusal is written to the output
 * with its reason.
 */
#include "front/operation_option.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <string>

#include "base/debug_output.h"

namespace korvane {

namespace {

// A decimal number, or a hexadecimal one after "0x"; a decimal one with a
// leading 0 is refused, since many tools would read it as octal.
std::optional<std::uint64_t> NumberValue(std::string_view text, std::string& problem) {
  // Quoted before any 0x is removed, so messages show the text as typed.
  std::string quoted = "\"";
  quoted.append(text).append("\"");
  int base = 10;
  // Needs more than two characters: "0x" alone stays decimal and fails as no number, since
  // from_chars stops after the 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const char* last = text.data() + text.size();
  // "0x1000" gives 4096; a value beyond 64 bits returns an error and is refused as no number.
  auto [end, error] = std::from_chars(text.data(), last, value, base);
  if (text.empty() || error != std::errc{} || end != last) {
    problem = quoted + " is no number: give it in decimal, or in hexadecimal after 0x";
    return std::nullopt;
  }
  // "010" is refused, while "0" alone and "0x010" pass.
  if (base == 10 && text.size() > 1 && text.front() == '0') {
    problem = quoted +
              " looks octal: give it in decimal without the leading 0, or in hexadecimal "
              "after 0x";
    return std::nullopt;
  }
  return value;
}

std::string Hexadecimal(std::uint64_t value) {
  // Room for "0x", sixteen hex digits and the NUL.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::optional<ReadRange> ReadRangeValue(std::string_view value, std::string* problem) {
  std::string why;
  // A lambda, so every path sets `why` and the single store below reports it; on success `why`
  // stays empty, and so does *problem.
  const std::optional<ReadRange> range = [&]() -> std::optional<ReadRange> {
    // No text after the option means the whole flash: a ReadRange with its defaults.
    if (value.empty()) return ReadRange{};
    if (value.front() != '=') {
      why = "give -readback alone for the whole flash, or -readback=ADDRESS,LENGTH";
      return std::nullopt;
    }
    value.remove_prefix(1);
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) {
      why = "give the address and the length: -readback=ADDRESS,LENGTH";
      return std::nullopt;
    }
    const std::optional<std::uint64_t> address = NumberValue(value.substr(0, comma), why);
    if (!address) return std::nullopt;
    const std::optional<std::uint64_t> length = NumberValue(value.substr(comma + 1), why);
    if (!length) return std::nullopt;
    // Checks run in order and only the first failure is reported: address alignment, zero length,
    // length alignment, then the end of the range.
    constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;
    if (*address % 4 != 0) {
      why = "the address " + Hexadecimal(*address) +
            " is not a multiple of 4: the boot ROM reads whole 32-bit words";
    } else if (*length == 0) {
      why = "the length is 0: nothing would be read";
    } else if (*length % 4 != 0) {
      why = "the length " + std::to_string(*length) +
            " is not a multiple of 4: the boot ROM reads whole 32-bit words";
    } else if (*address >= kAddressSpace || *length > kAddressSpace - *address) {
      why = "the range runs beyond 0xFFFFFFFF, the end of the address space";
    } else {
      return ReadRange{true, *address, *length};
    }
    return std::nullopt;
  }();
  if (problem != nullptr) *problem = why;
  return range;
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
  // None, or any value not listed, gives an empty name.
  return "";
}

bool SelectOperation(Output& out, RunOptions& options, FlashOperation operation) {
  const FlashOperation chosen = options.Download.Operation;
  // The same option given twice gets its own message; for -readback it adds that one range covers
  // every named file.
  if (chosen == operation) {
    out.Printf(1, "%s given twice: one operation per run%s.\n", OperationOptionName(operation),
                operation == FlashOperation::ReadBack
                    ? ", one range for every file named (-readback=ADDRESS,LENGTH a.bin b.hex)"
                    : "");
    return false;
  }
  if (chosen != FlashOperation::None) {
    out.Printf(1, "%s cannot go with %s: one operation per run.\n",
                OperationOptionName(operation), OperationOptionName(chosen));
    return false;
  }
  options.Download.Operation = operation;
  // Only -verifyonly reads its files as an image; the others need none.
  options.ProgramChip = false;
  return true;
}

bool CheckOperationCommandLine(Output& out, const RunOptions& options) {
  const FlashOperation operation = options.Download.Operation;
  if (operation == FlashOperation::None) {
    return true;
  }
  const char* name = OperationOptionName(operation);
  // Every conflict is reported before returning, not only the first.
  bool valid = true;
  if (options.Family == TargetFamily::AnalogDevices) {
    out.Printf(1,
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
    out.Printf(1, "%s cannot go with%s: it stands alone.\n", name, others.c_str());
    valid = false;
  }
  const bool needs_files =
      operation == FlashOperation::ReadBack || operation == FlashOperation::VerifyOnly;
  if (needs_files && options.FileList.empty()) {
    out.Printf(1, "%s needs %s.\n", name,
                operation == FlashOperation::ReadBack
                    ? "a file to write (flash.bin for raw binary, flash.hex for Intel HEX)"
                    : "the image files to compare with the flash");
    valid = false;
  }
  if (operation == FlashOperation::ReadBack) {
    // Each name already used by an earlier read-back file is reported, so a name given three times
    // is reported twice.
    for (auto file = options.FileList.begin(); file != options.FileList.end(); ++file) {
      const std::string_view file_name = file->FileName;
      if (std::find_if(options.FileList.begin(), file, [file_name](const InputFile& earlier) {
            return file_name == earlier.FileName;
          }) != file) {
        out.Printf(1, "Read-back file %s named twice: name each file once.\n", file->FileName);
        valid = false;
      }
    }
  }
  // Only the first file is named, however many were given.
  if (!needs_files && !options.FileList.empty()) {
    out.Printf(1, "%s takes no file: \"%s\".\n", name, options.FileList.front().FileName);
    valid = false;
  }
  return valid;
}

}  // namespace korvane
