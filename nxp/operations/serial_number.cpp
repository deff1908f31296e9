/*
 * Reads the boot ROM's serial number with "N". Both entry points first rule out parts known to
 * lack the command by their product string. They then send the command through an AnswerStream and
 * parse four decimal lines into words, shown as four eight-digit hex values. NoteSerialNumberOf
 * runs quietly and drops any refusal or broken answer. PrintSerialNumber prints the number, or
 * that the part has none when the boot ROM calls the command invalid; it fails on other refusals
 * or a broken answer. Both record the text in the run's facts.
 */
#include "nxp/operations/serial_number.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/isp/answer_stream.h"

namespace korvane {

namespace {

// The result code SendCommand gives when the boot ROM does not know the command.
constexpr std::uint8_t kInvalidCommand = 1;
constexpr std::size_t kSerialNumberWords = 4;

// Matched as prefixes of the part's Product, and only for Lpc2xxx parts.
constexpr std::array<std::string_view, 4> kWithoutSerialNumber = {"2119", "2129", "2292", "2294"};

void PrintNone(Output& out, const LpcPartEntry& part) {
  out.Printf(1, "LPC%s has no serial number (its boot ROM has no read-serial-number command).\n",
              part.Product);
}

using SerialWords = std::array<std::uint32_t, kSerialNumberWords>;

// The four words behind CMD_SUCCESS; false when a line is missing or no
// decimal number.
bool ReadWords(AnswerStream& stream, SerialWords& words) {
  // One word per line. from_chars also fails on a value too large for 32 bits, and any trailing
  // character leaves end short of last: "12345" gives 12345, "12a" gives false.
  for (std::uint32_t& word : words) {
    const std::string line = stream.Line();
    const char* last = line.data() + line.size();
    auto [end, error] = std::from_chars(line.data(), last, word, 10);
    if (line.empty() || error != std::errc{} || end != last) {
      return false;
    }
  }
  return true;
}

// Four "0x" plus eight hex digits and three spaces make 43 characters, well within the 64-byte
// buffer.
std::string WordsText(const SerialWords& words) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%08X 0x%08X 0x%08X 0x%08X", words[0], words[1], words[2],
                words[3]);
  return text;
}

}  // namespace

void NoteSerialNumberOf(IspLink& link, const LpcPartEntry& part, RunFacts& facts) {
  Output& out = link.Port.Out();
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  if (LacksSerialNumberCommand(part)) {
    return;
  }
  // The output level becomes 0 unless it is already 3 or more, so the exchange stays silent at
  // ordinary levels.
  ScopedDebugLevel quiet(out, out.Level() >= 3 ? out.Level() : 0);
  AnswerStream stream(port);
  // Any nonzero code, including the invalid-command code, ends silently with nothing noted.
  if (SendCommand(port, stream, "N\r\n", answer) != 0) {
    return;
  }
  SerialWords words{};
  if (ReadWords(stream, words)) {
    facts.NoteSerialNumber(WordsText(words));
  }
}

bool LacksSerialNumberCommand(const LpcPartEntry& part) {
  // Parts of other variants, or without a product string, are taken to have the command. For
  // example "2378" matches "23" and lacks it, while "2148" has it.
  if (part.Variant != ChipVariant::Lpc2xxx || part.Product == nullptr) {
    return false;
  }
  const std::string_view product = part.Product;
  for (const std::string_view without : kWithoutSerialNumber) {
    if (product.starts_with(without)) return true;
  }
  return product.starts_with("23") || product.starts_with("24");
}

Result PrintSerialNumber(IspLink& link, const LpcPartEntry& part, RunFacts& facts) {
  Output& out = link.Port.Out();
  SerialPort& port = link.Port;
  LpcAnswerBuffer& answer = link.Answer;
  if (LacksSerialNumberCommand(part)) {
    PrintNone(out, part);
    return Result::Success();
  }
  AnswerStream stream(port);
  const std::uint8_t code = SendCommand(port, stream, "N\r\n", answer);
  if (code == kInvalidCommand) {
    PrintNone(out, part);
    return Result::Success();
  }
  if (code != 0) {
    out.Printf(1, "Wrong answer on Read-Serial-Number-Command\n");
    return Result::Refused(Step::SerialNumber, GetAndReportErrorNumber(out, answer.data()));
  }
  SerialWords words{};
  if (!ReadWords(stream, words)) {
    out.Printf(1, "Incomplete answer on Read-Serial-Number-Command\n");
    // The boot ROM did answer success, so there is no result code to report.
    return Result::Refused(Step::SerialNumber, kNoResultCode);
  }
  const std::string text = WordsText(words);
  out.Printf(1, "Serial number: %s\n", text.c_str());
  facts.NoteSerialNumber(text);
  return Result::Success();
}

}  // namespace korvane
