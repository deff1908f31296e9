// The command exchange over a real pseudo-terminal, against korvane-sim's
// LPC boot ROM whose answers reach the port bent.
#include "nxp/isp/isp_exchange.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/status.h"
#include "tests/unit/lpc_target_fixture.h"

namespace korvane {
namespace {

class LpcIspExchange : public testing::LpcTargetTest {
 protected:
  // A ROM past synchronisation whose reply to the first "U 23130", echo
  // included, reaches the port as `reply` (nothing: as the ROM sent it).
  void StartWithUnlockReply(const std::optional<std::string>& reply) {
    if (reply) {
      StartTarget({"--part=LPC1768", "--replace=U:" + testing::SimEscaped(*reply) + ":1"});
    } else {
      StartTarget({"--part=LPC1768"});
    }
    Target().SynchroniseDirectly();
  }
};

struct AnswerCase {
  const char* name;
  std::optional<std::string> reply;  // nullopt: the ROM's own answer
  bool verified;
  const char* normalized;
  std::uint8_t code;  // of GetAndReportErrorNumber, after a failure
  const char* printed;
};

// Test names carry the case name; so do failure messages.
void PrintTo(const AnswerCase& test_case, std::ostream* out) { *out << test_case.name; }

const AnswerCase kAnswerCases[] = {
    {"EchoAndZero", std::nullopt, true, "U 23130\n0\n", 0, ""},
    {"LeadingLineEndInTheSameRead", "\r\nU 23130\r\n0\r\n", true, "U 23130\n0\n", 0, ""},
    {"RefusedWith16", "U 23130\r\n16\r\n", false, "U 23130\n16\n", 16,
     "INVALID_CODE: Unlock code is invalid.\n"},
    {"ExtraLineBehindTheCode", "U 23130\r\n0\r\nX\r\n", false, "U 23130\n0\nX\n", 0,
     "CMD_SUCCESS\n"},
    {"CodeTheTableDoesNotKnow", "U 23130\r\n22\r\n", false, "U 23130\n22\n", 22,
     "unknown error 22\n"},
    {"CodeLine256", "U 23130\r\n256\r\n", false, "U 23130\n256\n", 0, "CMD_SUCCESS\n"},
    {"CodeLine7abc", "U 23130\r\n7abc\r\n", false, "U 23130\n7abc\n", 7,
     "INVALID_SECTOR: Sector number is invalid or end sector number is\n"
     "                greater than start sector number.\n"},
    {"OnlyTheEcho", "U 23130\r\n", false, "U 23130\n", 255, "no result code came from the boot ROM\n"},
    {"NothingAtAll", "", false, "", 255, ""},
    {"ADifferentEcho", "U 23131\r\n0\r\n", false, "U 23131\n0\n", 0, "CMD_SUCCESS\n"},
    {"TextInPlaceOfTheCode", "U 23130\r\nRESEND\r\n", false, "U 23130\nRESEND\n", 255,
     "ErrorString: RESEND\n"},
};

class LpcIspAnswers : public LpcIspExchange, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LpcIspAnswers, SendAndVerifyThenTheResultCode) {
  const AnswerCase& row = GetParam();
  StartWithUnlockReply(row.reply);
  IspLink link(port_);
  LpcAnswerBuffer& answer = link.Answer;
  answer.fill('x');
  EXPECT_EQ(SendAndVerify(link, "U 23130\r\n"), row.verified);
  EXPECT_STREQ(answer.data(), row.normalized);
  if (!row.verified) {
    CaptureOutput();
    EXPECT_EQ(GetAndReportErrorNumber(out, answer.data()), row.code);
    EXPECT_EQ(Output(), row.printed);
  }
  Target().Settle();
  EXPECT_EQ(Target().Commands(), std::vector<std::string>{"U 23130"});
}

INSTANTIATE_TEST_SUITE_P(Replies, LpcIspAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LpcIspExchange, TextBehindAnAnswerIsHandedToTheNextExchange) {
  // The ROM adds the start of a line behind its answer to the unlock; the
  // next exchange reads it first and fails on it.
  StartWithUnlockReply("U 23130\r\n0\r\nstray");
  IspLink link(port_);
  LpcAnswerBuffer& answer = link.Answer;
  EXPECT_TRUE(SendAndVerify(link, "U 23130\r\n"));
  EXPECT_STREQ(answer.data(), "U 23130\n0\n");
  EXPECT_FALSE(SendAndVerify(link, "P 0 0\r\n"));
  EXPECT_STREQ(answer.data(), "strayP 0 0\n0\n");
}

TEST_F(LpcIspExchange, AFailureWhoseCodeReadsZeroIsNeverSuccess) {
  // What the parent process sees for a refused unlock.
  EXPECT_EQ(Result::Refused(Step::Unlock, 16).ExitStatus(), 16);
  EXPECT_EQ(Result::Refused(Step::Unlock, 0).ExitStatus(), 255);
  EXPECT_EQ(Result::Refused(Step::CopyCompare, 255).ExitStatus(), 255);
}

}  // namespace
}  // namespace korvane
