// The command exchange with an LPC boot ROM's UART ISP handler: the host
// sends a command line, the ROM echoes it (echo stays on for the whole
// download) and answers with a decimal result code on a line of its own
// (LPC user manuals, ISP chapter, "ISP commands" and "ISP Return Codes").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/debug_output.h"
#include "nxp/isp/isp_link.h"

namespace korvane {

// The result code GetAndReportErrorNumber gives when no code can be read.
inline constexpr std::uint8_t kNoResultCode = 255;

// The boot ROM's result code for a command refused under code read
// protection (CODE_READ_PROTECTION_ENABLED).
inline constexpr std::uint8_t kCodeReadProtectionEnabled = 19;

// Folds every run of CR and LF into one LF, in place; a run at the very
// start disappears. The text never grows.
void NormalizeLineEnds(char* text);

// With the boot ROM's echo off (link.EchoOff) its answers lack the command
// line in front; these put it back, so that every answer reads the same
// either way. The line ends an answer has with the echo, and without.
std::size_t AnswerLineEnds(const IspLink& link, std::size_t with_echo);
// Puts `command` in front of the `received` bytes of `answer` when the echo
// is off; `received` grows by what was put in, up to `capacity` - 1 bytes.
void PutBackEcho(const IspLink& link, const char* command, char* answer,
                 std::size_t capacity, std::size_t& received);

// Sends `command` (a line ending in "\r\n") and checks that its echo and the
// result code 0, and nothing else, came back: true when acknowledged so.
// The link's answer then holds the normalised answer either way.
[[nodiscard]] bool SendAndVerify(IspLink& link, const char* command);

// Reads the result code behind the echo line of a normalised answer, prints
// its meaning at level 1 and returns it (255: none could be read, nothing
// printed unless there was text in its place).
std::uint8_t GetAndReportErrorNumber(Output& out, const char* answer);

// The text GetAndReportErrorNumber prints for a code the boot ROM defines
// (0 to 19), or nullptr.
const char* ResultCodeText(std::uint8_t code);

}  // namespace korvane
