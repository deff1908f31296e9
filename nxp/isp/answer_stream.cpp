/*
 * Buffers the boot ROM's bytes in pending_, with taken_ marking what the caller has consumed, and
 * hands them out as exact counts or lines. Fill appends what one receive brings, and Take resets
 * the buffer once it is used up. Text the port carried is taken over at construction and the
 * unused rest returned at destruction, so the next read continues where this stream stopped.
 */
#include "nxp/isp/answer_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "serial/serial_receive.h"
#include "serial/port_send.h"

namespace korvane {

namespace {

// Silence this long ends a wait for the target.
constexpr std::uint32_t kSilenceMs = 5000;
// One wait of ReceiveComPortBlock.
constexpr std::uint32_t kPortWaitMs = 500;

// What a host answers to a read's checksum line.
constexpr std::string_view kAcknowledges[] = {"OK", "RESEND"};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

// port_ is declared before pending_, so it is already bound when pending_ is initialised from it.
AnswerStream::AnswerStream(SerialPort& port) : port_(port), pending_(port_.TakeCarriedText()) {}

AnswerStream::~AnswerStream() { port_.CarryText(std::string_view(pending_).substr(taken_)); }

std::string AnswerStream::Exact(std::size_t count) {
  while (Available() < count && Fill()) {
  }
  return Take(std::min(count, Available()));
}

std::string AnswerStream::Line() {
  for (;;) {
    const std::size_t end = pending_.find('\n', taken_);
    if (end != std::string::npos) {
      std::string line = WithoutLineEnd(Take(end + 1 - taken_));
      if (!line.empty()) return line;
      continue;
    }
    if (!Fill()) return {};
  }
}

// Example: asked for 10 bytes and given "OK\r\nR 0 4\r", the leading "OK" and its CR LF are
// dropped and 4 more bytes are read to make up the count; the loop repeats for several
// acknowledges in a row.
std::string AnswerStream::ExactAfterAcknowledges(std::size_t count) {
  std::string answer = Exact(count);
  for (;;) {
    std::size_t echoed = 0;
    for (const std::string_view word : kAcknowledges) {
      // The size check keeps the index after the word in range.
      if (answer.size() > word.size() && answer.starts_with(word) &&
          IsLineEnd(answer[word.size()])) {
        echoed = word.size();
      }
    }
    if (echoed == 0) return answer;
    while (echoed < answer.size() && IsLineEnd(answer[echoed])) ++echoed;
    answer.erase(0, echoed);
    answer += Exact(count - answer.size());
  }
}

std::string AnswerStream::LineAfterAcknowledges() {
  for (;;) {
    std::string line = Line();
    if (std::find(std::begin(kAcknowledges), std::end(kAcknowledges), line) ==
        std::end(kAcknowledges)) {
      return line;
    }
  }
}

std::string AnswerStream::Take(std::size_t count) {
  std::string piece = pending_.substr(taken_, count);
  taken_ += count;
  if (taken_ == pending_.size()) {
    pending_.clear();
    taken_ = 0;
  }
  return piece;
}

bool AnswerStream::Fill() {
  std::array<char, 512> buffer;
  // At most kSilenceMs / kPortWaitMs, that is ten, receive calls; false when the port is gone or
  // none of them brought a byte.
  for (std::uint32_t waited = 0; waited < kSilenceMs; waited += kPortWaitMs) {
    if (port_.Gone()) return false;
    std::size_t count = 0;
    ReceiveComPortBlock(port_, buffer.data(), buffer.size(), count);
    if (count > 0) {
      pending_.append(buffer.data(), count);
      return true;
    }
  }
  return false;
}

std::uint8_t SendCommand(SerialPort& port, AnswerStream& stream, const std::string& command,
                         LpcAnswerBuffer& answer) {
  SendComPort(port, command.c_str());
  const std::string echo = stream.LineAfterAcknowledges();
  const std::string code = echo.empty() ? std::string() : stream.Line();
  const std::string text = echo + "\n" + code + "\n";
  const std::size_t length = std::min(text.size(), kLpcAnswerMaxLength);
  std::memcpy(answer.data(), text.data(), length);
  answer[length] = '\0';
  // A code of 1 to 3 digits is accepted; "256" gives 0 through the mask, as
  // GetAndReportErrorNumber reads it.
  if (echo != WithoutLineEnd(command) || code.empty() ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      code.size() > 3) {
    return kNoResultCode;
  }
  return static_cast<std::uint8_t>(std::stoi(code) & 0xFF);
}

}  // namespace korvane
