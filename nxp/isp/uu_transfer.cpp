/*
 * Sends the data phase of a write-to-RAM command line by line: each 45-byte slice of the image is
 * UU-encoded, sent, and its echo checked before the next goes. Lines are kept in a 20-slot store
 * along with a running byte sum. After every 20th line, and after a shorter last run,
 * ExchangeBlockChecksum sends the sum and expects its echo plus "OK", resending the stored lines
 * on any other answer. Every exchange reads into the link's shared answer buffer, so each answer
 * is checked before the next send overwrites it.
 */
#include "nxp/isp/uu_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/wait_units.h"
#include "nxp/isp/answer_lines.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

// Data is consumed in groups of four lines (180 bytes), so one checksum covers five groups.
constexpr std::size_t kLinesPerGroup = 4;
constexpr std::uint64_t kGroupBytes = kLinesPerGroup * kUuLineDataBytes;
constexpr int kChecksumAttempts = 3;
// The echo of a data line or a checksum and the ROM's verdict on it.
constexpr std::chrono::milliseconds kLineAnswerWait{5000};

// Works on a copy so the stored line keeps its CR LF for a resend; the resize cuts the string at
// its first NUL, so size() counts only the text left after normalizing.
std::string Normalized(const char* text) {
  std::string copy(text);
  NormalizeLineEnds(copy.data());
  copy.resize(std::strlen(copy.c_str()));
  return copy;
}

// The echo must begin the answer; text behind it is left alone.
bool EchoMatches(const UuLine& line, LpcAnswerBuffer& answer) {
  const std::string echo = Normalized(line.text.data());
  // The answer is normalized in place so both sides have the same line ends; comparing only
  // echo.size() characters ignores whatever follows the echo.
  NormalizeLineEnds(answer.data());
  return std::strncmp(answer.data(), echo.c_str(), echo.size()) == 0;
}

void ReceiveLines(IspLink& link, std::size_t line_ends) {
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  std::size_t received = 0;
  // The byte count is not used: callers read the text from link.Answer, which holds whatever
  // arrived within five seconds.
  ReceiveComPort(port, answer.data(), kLpcAnswerMaxLength, received, line_ends,
                 WholeMilliseconds(kLineAnswerWait));
}

// Sends the checksum of the stored lines until the boot ROM echoes it and
// says "OK"; after a refusal ("RESEND") the stored lines go again.
bool ExchangeBlockChecksum(IspLink& link, std::span<const UuLine> lines,
                           std::int64_t checksum) {
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  char text[32];
  char expected[32];
  std::snprintf(text, sizeof text, "%ld\r\n", static_cast<long>(checksum));
  // For checksum 4590 this sends "4590\r\n" and expects the echo and the verdict as two lines;
  // strcmp rejects any extra text as well as a "RESEND".
  std::snprintf(expected, sizeof expected, "%ld\nOK\n", static_cast<long>(checksum));
  NormalizeLineEnds(expected);
  for (int attempt = 1; attempt <= kChecksumAttempts; ++attempt) {
    SendComPort(port, text);
    ReceiveLines(link, 2);
    NormalizeLineEnds(answer.data());
    if (std::strcmp(answer.data(), expected) == 0) {
      return true;
    }
    // The lines' echoes are read only to take them off the line, not checked.
    for (const UuLine& line : lines) {
      SendComPort(port, line.text.data());
      ReceiveLines(link, 1);
    }
  }
  return false;
}

}  // namespace

std::array<std::uint8_t, kUuLineDataBytes> UuLineBytes(const Image& image, std::uint64_t offset) {
  std::array<std::uint8_t, kUuLineDataBytes> bytes;
  bytes.fill(kErasedByte);
  // With Length 100 and offset 90, 10 bytes are copied and the other 35 stay 0xFF; an offset at or
  // past Length gives all 0xFF.
  if (offset < image.Length) {
    const std::uint64_t available = std::min<std::uint64_t>(
        std::min<std::uint64_t>(image.Length, image.Bytes.size()) - offset, kUuLineDataBytes);
    std::memcpy(bytes.data(), image.Bytes.data() + offset, static_cast<std::size_t>(available));
  }
  return bytes;
}

// A line sums to at most 45 × 255 = 11475, so 20 lines stay far inside the callers' int64
// checksum.
std::uint64_t UuByteSum(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  for (const std::uint8_t byte : bytes) {
    sum += byte;
  }
  return sum;
}

UuLine EncodeUuLine(std::span<const std::uint8_t, kUuLineDataBytes> bytes) {
  UuLine line;
  std::size_t out = 0;
  // The length character is fixed, because every line carries exactly 45 bytes, padding included.
  line.text[out++] = static_cast<char>(0x20 + kUuLineDataBytes);
  for (std::size_t in = 0; in < kUuLineDataBytes; in += 3) {
    const std::uint8_t b0 = bytes[in];
    const std::uint8_t b1 = bytes[in + 1];
    const std::uint8_t b2 = bytes[in + 2];
    line.text[out++] = UuCharacter(static_cast<std::uint8_t>(b0 >> 2));
    // Bytes 0xFF 0x00 0x00 give 6-bit values 63, 48, 0, 0, encoded as '_', 'P', '`', '`'.
    line.text[out++] = UuCharacter(static_cast<std::uint8_t>(((b0 & 3) << 4) | (b1 >> 4)));
    line.text[out++] = UuCharacter(static_cast<std::uint8_t>(((b1 & 15) << 2) | (b2 >> 6)));
    line.text[out++] = UuCharacter(static_cast<std::uint8_t>(b2 & 63));
  }
  line.text[out++] = '\r';
  line.text[out++] = '\n';
  // 1 + 60 + 2 characters put the NUL at index 63, the last slot of the 64-byte array.
  line.text[out] = '\0';
  return line;
}

Result SendUuEncodedBlock(IspLink& link, const Image& image,
                          std::uint64_t image_offset, std::uint64_t write_length) {
  Output& out = link.Port.Out();
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  std::array<UuLine, kUuLinesPerChecksum> stored;
  std::int64_t checksum = 0;
  std::size_t line_count = 0;
  // Integer division drops any remainder below 180, so such bytes are never sent.
  const std::uint64_t groups = write_length / kGroupBytes;
  for (std::uint64_t group = 0; group < groups; ++group) {
    for (std::size_t line = 0; line < kLinesPerGroup; ++line) {
      out.Printf(2, ".");
      const auto bytes =
          UuLineBytes(image, image_offset + group * kGroupBytes + line * kUuLineDataBytes);
      stored[line_count] = EncodeUuLine(bytes);
      checksum += static_cast<std::int64_t>(UuByteSum(bytes));

      SendComPort(port, stored[line_count].text.data());
      ReceiveLines(link, 1);
      if (!EchoMatches(stored[line_count], answer)) {
        out.Printf(1, "Error on writing data (1)\n");
        return Result::Failure(Reason::DataEchoWrong);
      }
      ++line_count;
      out.Printf(3, "Line = %d\n", static_cast<int>(line_count));

      if (line_count == kUuLinesPerChecksum) {
        if (!ExchangeBlockChecksum(link, stored, checksum)) {
          out.Printf(1, "Error on writing block_CRC (1)\n");
          return Result::Failure(Reason::BlockChecksumRefused);
        }
        checksum = 0;
        line_count = 0;
      }
    }
  }
  if (line_count != 0 &&
      !ExchangeBlockChecksum(link, std::span(stored).first(line_count), checksum)) {
    out.Printf(1, "Error on writing block_CRC (3)\n");
    return Result::Failure(Reason::LastChecksumRefused);
  }
  return Result::Success();
}

}  // namespace korvane
