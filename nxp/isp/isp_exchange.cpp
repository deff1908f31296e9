/*
 * Runs the command exchange on an IspLink. SendAndVerify sends a line and receives the answer with
 * ReceiveComPort into the link's shared buffer. When the ROM's echo is off, it puts the echo back
 * in front. It then folds line ends and compares the result against the echo followed by "0".
 * GetAndReportErrorNumber reads the code from such a normalised answer and prints its text from
 * the table indexed by code.
 */
#include "nxp/isp/isp_exchange.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "base/debug_output.h"
#include "base/wait_units.h"
#include "nxp/isp/answer_lines.h"
#include "serial/port_send.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

// "ISP Return Codes" of the LPC user manuals, as the user reads them.
constexpr std::array<const char*, 20> kResultCodeTexts = {
    "CMD_SUCCESS\n",
    "INVALID_COMMAND\n",
    "SRC_ADDR_ERROR: Source address is not on word boundary.\n",
    "DST_ADDR_ERROR: Destination address is not on a correct boundary.\n",
    "SRC_ADDR_NOT_MAPPED: Source address is not mapped in the memory map.\n"
    "                     Count value is taken into consideration where applicable.\n",
    "DST_ADDR_NOT_MAPPED: Destination address is not mapped in the memory map.\n"
    "                     Count value is taken into consideration where applicable.\n",
    "COUNT_ERROR: Byte count is not multiple of 4 or is not a permitted value.\n",
    "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
    "                greater than start sector number.\n",
    "SECTOR_NOT_BLANK\n",
    "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION:\n"
    "Command to prepare sector for write operation was not executed.\n",
    "COMPARE_ERROR: Source and destination data not equal.\n",
    "BUSY: Flash programming hardware interface is busy.\n",
    "PARAM_ERROR: Insufficient number of parameters or invalid parameter.\n",
    "ADDR_ERROR: Address is not on word boundary.\n",
    "ADDR_NOT_MAPPED: Address is not mapped in the memory map.\n"
    "                 Count value is taken in to consideration where applicable.\n",
    "CMD_LOCKED\n",
    "INVALID_CODE: Unlock code is invalid.\n",
    "INVALID_BAUD_RATE: Invalid baud rate setting.\n",
    "INVALID_STOP_BIT: Invalid stop bit setting.\n",
    "CODE READ PROTECTION ENABLED\n",
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* ResultCodeText(std::uint8_t code) {
  // Codes 20 and above, 255 among them, have no text.
  return code < kResultCodeTexts.size() ? kResultCodeTexts[code] : nullptr;
}

// Example: "\r\nP 0 3\r\n0\r\n" becomes "P 0 3\n0\n"; the read index never falls behind the write
// index, so the text can be rewritten in place.
void NormalizeLineEnds(char* text) {
  std::size_t read = 0;
  std::size_t write = 0;
  while (text[read] != '\0') {
    if (!IsLineEnd(text[read])) {
      text[write++] = text[read++];
      continue;
    }
    while (IsLineEnd(text[read])) {
      ++read;
    }
    // A run before any text writes nothing, so an answer beginning with a stray line end still
    // starts with its echo.
    if (write != 0) {
      text[write++] = '\n';
    }
  }
  text[write] = '\0';
}

std::size_t AnswerLineEnds(const IspLink& link, std::size_t with_echo) {
  // An answer of echo and code has 2 line ends with the echo and 1 without; a single line end is
  // never reduced to none.
  return link.EchoOff && with_echo > 1 ? with_echo - 1 : with_echo;
}

void PutBackEcho(const IspLink& link, const char* command, char* answer, std::size_t capacity,
                 std::size_t& received) {
  // Capacity 0 would leave no room for the NUL and make capacity - 1 wrap around.
  if (!link.EchoOff || capacity == 0) {
    return;
  }
  std::string joined(command);
  joined.append(answer, received);
  received = std::min(joined.size(), capacity - 1);
  std::memcpy(answer, joined.data(), received);
  answer[received] = '\0';
}

// A command's echo and result code; erase and copy answer only once the flash is done.
constexpr std::chrono::milliseconds kCommandAnswerWait{5000};

bool SendAndVerify(IspLink& link, const char* command) {
  LpcAnswerBuffer& answer = link.Answer;
  SendComPort(link.Port, command);
  std::size_t received = 0;
  // Two line ends: the echo's and the result code's, one fewer with the echo off.
  ReceiveComPort(link.Port, answer.data(), kLpcAnswerMaxLength, received, AnswerLineEnds(link, 2),
                 WholeMilliseconds(kCommandAnswerWait));
  PutBackEcho(link, command, answer.data(), kLpcAnswerBufferSize, received);

  std::string echo(command);
  NormalizeLineEnds(echo.data());
  // NormalizeLineEnds shortens in place without changing the string's size, so the size is set to
  // the text's length before it is used for the prefix comparison.
  echo.resize(std::strlen(echo.c_str()));
  NormalizeLineEnds(answer.data());

  const char* text = answer.data();
  if (std::strncmp(text, echo.c_str(), echo.size()) != 0) {
    return false;
  }
  // After the echo, exactly "0\n" must remain: "P 0 3\n0\n" passes, while "P 0 3\n9\n" or further
  // text behind the code fails.
  return std::strcmp(text + echo.size(), "0\n") == 0;
}

std::uint8_t GetAndReportErrorNumber(Output& out, const char* answer) {
  const char* line_end = std::strchr(answer, '\n');
  if (line_end == nullptr) {
    return kNoResultCode;
  }
  const char* code_text = line_end + 1;
  if (!IsDigit(*code_text)) {
    // Whatever came instead of the code, its first line, ended.
    if (*code_text == '\0') {
      out.Printf(1, "no result code came from the boot ROM\n");
    } else {
      const std::size_t length = std::strcspn(code_text, "\n");
      out.Printf(1, "ErrorString: %.*s\n", static_cast<int>(length), code_text);
    }
    return kNoResultCode;
  }
  // Only the low 8 bits count: a code line of 256 reads as 0.
  unsigned code = 0;
  for (const char* digit = code_text; IsDigit(*digit); ++digit) {
    // Example: "19" gives 19; "300" gives 300 & 255 = 44.
    code = (code * 10U + static_cast<unsigned>(*digit - '0')) & 0xFFU;
  }
  const auto result = static_cast<std::uint8_t>(code);
  if (const char* meaning = ResultCodeText(result)) {
    out.Printf(1, "%s", meaning);
  } else if (result != kNoResultCode) {
    out.Printf(1, "unknown error %u\n", static_cast<unsigned>(result));
  }
  return result;
}

}  // namespace korvane
