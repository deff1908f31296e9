#include "nxp/isp/read_memory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/progress_line.h"
#include "base/result.h"
#include "nxp/isp/answer_stream.h"
#include "nxp/isp/isp_exchange.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr std::size_t kBytesPerLine = 45;
constexpr std::size_t kLinesPerGroup = 20;
// Each read command asks for at most this much; a long read is several.
constexpr std::uint64_t kReadCommandBytes = 4096;
// A group whose sum does not match is asked for again this often at most.
constexpr int kGroupAttempts = 4;

std::string ReadCommand(std::uint64_t address, std::uint64_t count) {
  char text[48];
  std::snprintf(text, sizeof text, "R %lu %lu\r\n", static_cast<unsigned long>(address),
                static_cast<unsigned long>(count));
  return text;
}

// A data line: not the host's own OK or RESEND, should the ROM echo them
// (whether it does, the manuals do not say).
std::string ReceiveDataLine(AnswerStream& stream) { return stream.LineAfterAcknowledges(); }

bool ParseSum(std::string_view text, std::uint64_t& sum) {
  if (text.empty() || text.size() > 19) return false;
  sum = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    sum = sum * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Receives one group of lines and its sum into `group`. False when the
// lines or the sum are damaged; `silent` tells whether nothing came at all.
bool ReceiveGroup(AnswerStream& stream, std::span<std::uint8_t> group, bool& silent) {
  silent = false;
  std::uint64_t sum = 0;
  bool intact = true;
  for (std::size_t at = 0; at < group.size();) {
    const std::string line = ReceiveDataLine(stream);
    if (line.empty()) {
      silent = true;
      return false;
    }
    const std::size_t expected = std::min(kBytesPerLine, group.size() - at);
    const int decoded = DecodeUuLine(line, group.subspan(at, expected));
    if (decoded != static_cast<int>(expected)) {
      intact = false;
    }
    for (std::size_t i = 0; i < expected; ++i) sum += group[at + i];
    at += expected;
  }
  const std::string sum_line = ReceiveDataLine(stream);
  if (sum_line.empty()) {
    silent = true;
    return false;
  }
  std::uint64_t sent = 0;
  return intact && ParseSum(sum_line, sent) && sent == sum;
}

Result ReceiveUuData(SerialPort& port, AnswerStream& stream, std::span<std::uint8_t> bytes) {
  Output& out = port.Out();
  constexpr std::size_t kGroupBytes = kBytesPerLine * kLinesPerGroup;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::span<std::uint8_t> group =
        bytes.subspan(done, std::min(kGroupBytes, bytes.size() - done));
    bool accepted = false;
    for (int attempt = 1; attempt <= kGroupAttempts && !accepted; ++attempt) {
      bool silent = false;
      accepted = ReceiveGroup(stream, group, silent);
      if (silent || port.Gone()) {
        out.Printf(1, "No answer while reading memory: the data stopped after %lu bytes.\n",
                    static_cast<unsigned long>(done));
        return Result::Failure(Reason::ReadFailed);
      }
      SendComPort(port, accepted ? "OK\r\n" : "RESEND\r\n");
      if (!accepted) {
        out.Printf(3, "Read block checksum wrong, RESEND (attempt %d)\n", attempt);
      }
    }
    if (!accepted) {
      out.Printf(1, "Read data damaged: a block's checksum did not match %d times.\n",
                  kGroupAttempts);
      return Result::Failure(Reason::ReadFailed);
    }
    done += group.size();
  }
  return Result::Success();
}

Result ReceiveRawData(Output& out, AnswerStream& stream, std::span<std::uint8_t> bytes) {
  const std::string data = stream.Exact(bytes.size());
  std::memcpy(bytes.data(), data.data(), data.size());
  if (data.size() != bytes.size()) {
    out.Printf(1, "No answer while reading memory: %lu of %lu bytes came.\n",
                static_cast<unsigned long>(data.size()), static_cast<unsigned long>(bytes.size()));
    return Result::Failure(Reason::ReadFailed);
  }
  return Result::Success();
}

// The echo of the command and the result code 0 behind it, after the
// echo of the previous read's last "OK" should the ROM send one. On
// anything else the answer so far (and the rest of its line) goes to the
// answer buffer, where the result code is read as in every other exchange.
bool AcceptedReadCommand(AnswerStream& stream, const std::string& command,
                         LpcAnswerBuffer& answer_buffer) {
  const std::string expected = command + "0\r\n";
  std::string answer = stream.ExactAfterAcknowledges(expected.size());
  if (answer == expected) return true;
  // A result code of two digits is one byte longer than "0": its line end
  // is still to come.
  if (!answer.empty() && answer.back() == '\r') {
    answer += stream.Exact(1);
  } else if (!answer.empty() && answer.back() != '\n') {
    answer += stream.Line() + "\n";
  }
  const std::size_t length = std::min(answer.size(), kLpcAnswerMaxLength);
  std::memcpy(answer_buffer.data(), answer.data(), length);
  answer_buffer[length] = '\0';
  NormalizeLineEnds(answer_buffer.data());
  return false;
}

}  // namespace

int DecodeUuLine(std::string_view line, std::span<std::uint8_t> bytes) {
  if (line.empty()) return -1;
  auto six_bits = [](char c) -> int {
    if (c < 0x20 || c > 0x60) return -1;
    return (c - 0x20) & 0x3F;
  };
  const int count = six_bits(line[0]);
  if (count < 0 || static_cast<std::size_t>(count) > bytes.size()) return -1;
  const std::size_t characters = (static_cast<std::size_t>(count) + 2) / 3 * 4;
  if (line.size() != characters + 1) return -1;
  std::size_t out = 0;
  for (std::size_t in = 1; in < line.size(); in += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = six_bits(line[in + static_cast<std::size_t>(k)]);
      if (v[k] < 0) return -1;
    }
    const std::uint8_t decoded[3] = {static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)),
                                     static_cast<std::uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)),
                                     static_cast<std::uint8_t>(((v[2] & 3) << 6) | v[3])};
    for (const std::uint8_t byte : decoded) {
      if (out < static_cast<std::size_t>(count)) bytes[out++] = byte;
    }
  }
  return count;
}

Result ReadMemory(IspLink& link, ChipVariant variant,
                  std::uint64_t address, std::span<std::uint8_t> bytes, ProgressLine* progress) {
  Output& out = link.Port.Out();
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  const bool raw = variant == ChipVariant::Lpc8xx;
  for (std::size_t done = 0; done < bytes.size();) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadCommandBytes, bytes.size() - done));
    const std::string command = ReadCommand(address + done, count);
    AnswerStream stream(port);
    SendComPort(port, command.c_str());
    if (!AcceptedReadCommand(stream, command, answer)) {
      out.Printf(1, "Wrong answer on Read-Memory-Command\n");
      return Result::Refused(Step::Read, GetAndReportErrorNumber(out, answer.data()));
    }
    const std::span<std::uint8_t> chunk = bytes.subspan(done, count);
    if (const Result result =
            raw ? ReceiveRawData(out, stream, chunk) : ReceiveUuData(port, stream, chunk);
        result.Failed()) {
      return result;
    }
    out.Printf(2, ".");
    if (progress != nullptr) progress->Advance(count);
    done += count;
  }
  return Result::Success();
}

}  // namespace korvane
