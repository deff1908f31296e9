// The options that choose a flash operation instead of a download
// (-readback, -verifyonly, -eraseonly, -blankcheck, -serialnumber): their
// values, and the rules for what they go with, checked before the port is
// opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/run_options.h"

namespace korvane {

// The value behind "-readback": nothing (the whole flash) or
// "=ADDRESS,LENGTH", each decimal or 0x hexadecimal, both multiples of 4,
// the length above 0 and the range below 4 GiB; a decimal number with a
// leading 0 ("010") is refused as one that looks octal. For a refused value,
// `problem` (when given) says why, in words for the user.
std::optional<ReadRange> ReadRangeValue(std::string_view value, std::string* problem = nullptr);

// Records the operation; a second one, the same or another, is refused
// with a message.
bool SelectOperation(Output& out, RunOptions& options, FlashOperation operation);

// The option that selects `operation` ("-readback", ...).
const char* OperationOptionName(FlashOperation operation);

// Whether the complete command line fits the operation: files where it
// needs them and nowhere else, an NXP target, no download or terminal
// option that it would silently leave out. False after a message.
bool CheckOperationCommandLine(Output& out, const RunOptions& options);

}  // namespace korvane
