// The comparisons of LPC boot ROM answers: NormalizeLineEnds and
// GetAndReportErrorNumber over arbitrary answer text, in the 128-byte answer
// buffer every NXP download uses, checked against a straightforward model.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "fuzz/fuzz_check.h"
#include "nxp/isp/isp_exchange.h"

namespace korvane::fuzz {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Every run of CR and LF becomes one LF; a run at the start disappears.
std::string ModelNormalize(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsLineEnd(text[i])) {
      out += text[i++];
      continue;
    }
    while (i < text.size() && IsLineEnd(text[i])) ++i;
    if (!out.empty()) out += '\n';
  }
  return out;
}

// The decimal code on the line behind the first LF, low 8 bits; 255 when
// there is no LF or no digit there.
unsigned ModelResultCode(std::string_view text) {
  const std::size_t line_end = text.find('\n');
  if (line_end == std::string_view::npos) return kNoResultCode;
  unsigned code = 0;
  bool any = false;
  for (std::size_t i = line_end + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    code = (code * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFF;
    any = true;
  }
  return any ? code : kNoResultCode;
}

void CheckAnswer(std::string_view input) {
  Output out;
  out.SetLevel(1);  // the result-code messages are printed
  LpcAnswerBuffer answer{};
  const std::size_t length = std::min(input.size(), kLpcAnswerMaxLength);
  std::memcpy(answer.data(), input.data(), length);
  const std::string_view text(answer.data());  // up to the first NUL, as the ROM's text is read

  const std::uint8_t raw_code = GetAndReportErrorNumber(out, answer.data());
  Require(raw_code == ModelResultCode(text), "result code of an unnormalised answer");

  const std::string expected = ModelNormalize(text);
  NormalizeLineEnds(answer.data());
  const std::string normalized(answer.data());
  Require(normalized == expected, "NormalizeLineEnds folds every CR/LF run into one LF");
  Require(normalized.size() <= text.size(), "normalising never lengthens the text");
  Require(answer[kLpcAnswerMaxLength] == '\0', "the answer buffer stays terminated");

  LpcAnswerBuffer again = answer;
  NormalizeLineEnds(again.data());
  Require(std::strcmp(again.data(), answer.data()) == 0, "normalising is idempotent");

  const std::uint8_t code = GetAndReportErrorNumber(out, answer.data());
  Require(code == ModelResultCode(normalized), "result code of a normalised answer");
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::CheckAnswer(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
