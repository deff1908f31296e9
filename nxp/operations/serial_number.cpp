#include "nxp/operations/serial_number.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/isp/answer_stream.h"

namespace korvane {

namespace {

constexpr std::uint8_t kInvalidCommand = 1;
constexpr std::size_t kSerialNumberWords = 4;

constexpr std::array<std::string_view, 4> kWithoutSerialNumber = {"2119", "2129", "2292", "2294"};

void PrintNone(const LpcPartEntry& part) {
  DebugPrintf(1, "LPC%s has no serial number (its boot ROM has no read-serial-number command).\n",
              part.Product);
}

}  // namespace

bool LacksSerialNumberCommand(const LpcPartEntry& part) {
  if (part.Variant != ChipVariant::Lpc2xxx || part.Product == nullptr) {
    return false;
  }
  const std::string_view product = part.Product;
  for (const std::string_view without : kWithoutSerialNumber) {
    if (product.starts_with(without)) return true;
  }
  return product.starts_with("23") || product.starts_with("24");
}

Result PrintSerialNumber(SerialPort& port, LpcAnswerBuffer& answer, const LpcPartEntry& part) {
  if (LacksSerialNumberCommand(part)) {
    PrintNone(part);
    return Result::Success();
  }
  AnswerStream stream(port);
  const std::uint8_t code = SendCommand(port, stream, "N\r\n", answer);
  if (code == kInvalidCommand) {
    PrintNone(part);
    return Result::Success();
  }
  if (code != 0) {
    DebugPrintf(1, "Wrong answer on Read-Serial-Number-Command\n");
    return Result::Refused(Step::SerialNumber, GetAndReportErrorNumber(answer.data()));
  }
  std::array<std::uint32_t, kSerialNumberWords> words{};
  for (std::uint32_t& word : words) {
    const std::string line = stream.Line();
    const char* last = line.data() + line.size();
    auto [end, error] = std::from_chars(line.data(), last, word, 10);
    if (line.empty() || error != std::errc{} || end != last) {
      DebugPrintf(1, "Incomplete answer on Read-Serial-Number-Command\n");
      return Result::Refused(Step::SerialNumber, kNoResultCode);
    }
  }
  DebugPrintf(1, "Serial number: 0x%08X 0x%08X 0x%08X 0x%08X\n", words[0], words[1], words[2],
              words[3]);
  return Result::Success();
}

}  // namespace korvane
