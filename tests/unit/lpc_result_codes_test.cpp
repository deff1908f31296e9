// The text side of the ISP exchange: line-end folding and the result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/debug_output.h"
#include "nxp/isp/isp_exchange.h"

namespace korvane {
namespace {

class LpcResultCodes : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;

 private:
};

// NormalizeLineEnds works in place on the C string and can only shorten it, so the std::string is
// cut back to the first NUL; without the resize the stale tail past the new end would stay in the
// comparison.
std::string Normalized(std::string text) {
  NormalizeLineEnds(text.data());
  text.resize(std::strlen(text.c_str()));
  return text;
}

TEST_F(LpcResultCodes, NormalizeLineEndsFoldsEveryRunIntoOneLf) {
  struct Row {
    const char* name;
    const char* text;
    const char* expected;
  };
  // Any run of CR and LF characters, in any mix, becomes one LF at the end or between text, but a
  // run at the very start is dropped, so text made only of line ends comes out empty.
  const Row kRows[] = {
      {"unlock answer with a leading line end", "\r\nU 23130\r\n\r\n0\r\n", "U 23130\n0\n"},
      {"command", "U 23130\r\n", "U 23130\n"},
      {"lone CR and lone LF", "a\rb\nc", "a\nb\nc"},
      {"long mixed run", "x\n\r\r\n\n\ry", "x\ny"},
      {"only line ends", "\r\n\r\n", ""},
      {"empty", "", ""},
      {"no line end", "Synchronized", "Synchronized"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Normalized(row.text), row.expected);
  }
}

TEST_F(LpcResultCodes, GetAndReportErrorNumberReadsTheCodeBehindTheEcho) {
  struct Row {
    const char* name;
    const char* answer;
    std::uint8_t code;
    const char* printed;
  };
  // The code is the decimal digits at the start of the line after the echo, up to the first
  // non-digit; 256 reads as 0 and 511 as 255, and an overlong number, a missing line end, or text
  // instead of digits gives 255.
  const Row kRows[] = {
      {"invalid code", "U 23130\n16\n", 16, "INVALID_CODE: Unlock code is invalid.\n"},
      {"code with extra line", "U 23130\n0\nX\n", 0, "CMD_SUCCESS\n"},
      {"nothing received", "", 255, ""},
      {"no line end at all", "U 2313", 255, ""},
      {"only the echo: no empty ErrorString", "U 23130\n", 255,
       "no result code came from the boot ROM\n"},
      {"text in place of a code", "P 0 0\nRESEND\n", 255, "ErrorString: RESEND\n"},
      {"code the table does not know", "E 0 0\n22\n", 22, "unknown error 22\n"},
      {"256 reads as 0", "E 0 0\n256\n", 0, "CMD_SUCCESS\n"},
      {"digits up to the first non-digit", "C 0 1 2\n7abc\n", 7,
       "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
       "                greater than start sector number.\n"},
      {"255 prints nothing", "M 1 2 3\n255\n", 255, ""},
      {"511 is 255", "M 1 2 3\n511\n", 255, ""},
      {"many digits", "W 1 2\n99999999999999999999999\n", 255, ""},
      {"code 19", "G 0 T\n19\n", 19, "CODE READ PROTECTION ENABLED\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStdout();
    // The result text is printed to stdout, captured here; a code of 255 prints nothing by itself,
    // but an echo with no code line after it prints its own message.
    const std::uint8_t code = GetAndReportErrorNumber(out, row.answer);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.printed);
    EXPECT_EQ(code, row.code);
  }
}

TEST_F(LpcResultCodes, TwoLineTextsKeepTheirIndents) {
  struct Row {
    std::uint8_t code;
    std::size_t indent;
    const char* second_line;
  };
  // The second line lines up under the text after the name and its colon plus space, e.g.
  // "SRC_ADDR_NOT_MAPPED: " is 19 + 2 = 21 columns and "INVALID_SECTOR: " is 16; code 9 ends its
  // first line at the colon, so its second line has no indent.
  const Row kRows[] = {
      {4, 21, "Count value is taken into consideration where applicable.\n"},
      {5, 21, "Count value is taken into consideration where applicable.\n"},
      {7, 16, "greater than start sector number.\n"},
      {9, 0, "Command to prepare sector for write operation was not executed.\n"},
      {14, 17, "Count value is taken in to consideration where applicable.\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.code));
    const std::string text = ResultCodeText(row.code);
    // Everything after the first LF counts as the second line, including its own trailing LF.
    const std::string second = text.substr(text.find('\n') + 1);
    EXPECT_EQ(second, std::string(row.indent, ' ') + row.second_line);
  }
}

TEST_F(LpcResultCodes, EveryBootRomCodeHasItsName) {
  const char* kNames[] = {"CMD_SUCCESS", "INVALID_COMMAND", "SRC_ADDR_ERROR", "DST_ADDR_ERROR",
                          "SRC_ADDR_NOT_MAPPED", "DST_ADDR_NOT_MAPPED", "COUNT_ERROR",
                          "INVALID_SECTOR", "SECTOR_NOT_BLANK",
                          "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION", "COMPARE_ERROR", "BUSY",
                          "PARAM_ERROR", "ADDR_ERROR", "ADDR_NOT_MAPPED", "CMD_LOCKED",
                          "INVALID_CODE", "INVALID_BAUD_RATE", "INVALID_STOP_BIT",
                          "CODE READ PROTECTION ENABLED"};
  // Codes 0 through 19 each start with the name at their own index in kNames and end with an LF;
  // 20 is the first code with no text and gives a null pointer.
  for (std::uint8_t code = 0; code < 20; ++code) {
    SCOPED_TRACE(static_cast<int>(code));
    const std::string text = ResultCodeText(code);
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(kNames[code], 0), 0U);
    EXPECT_EQ(text.back(), '\n');
  }
  EXPECT_EQ(ResultCodeText(20), nullptr);
}

}  // namespace
}  // namespace korvane
