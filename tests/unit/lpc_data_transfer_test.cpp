// The data phase of the write command, UU-encoded and raw, against the
// scripted boot ROM: what lands in the target's RAM, the checksum lines and
// the recovery after "RESEND".
#include <gtest/gtest.h>

#include <string>

#include "base/status.h"
#include "nxp/isp_commands.h"
#include "nxp/isp_exchange.h"
#include "nxp/raw_transfer.h"
#include "nxp/uu_transfer.h"
#include "tests/unit/lpc_target_fixture.h"

namespace korvane {
namespace {

using testing::CodeImage;
using testing::RomPart;
using testing::RomScript;

constexpr std::uint64_t kBuffer = 0x10000200;

class LpcDataTransfer : public testing::LpcTargetTest {
 protected:
  void Start(RomPart part, RomScript script = {}) {
    script.start_synchronised = true;
    StartTarget(std::move(part), std::move(script));
  }

  // Announces `count` bytes with the write command, as the sector transfer does.
  void Announce(std::uint64_t count) {
    ASSERT_EQ(SendAndVerify(port_, WriteCommand(kBuffer, count).c_str(), answer_), 1);
  }

  std::vector<std::uint8_t> RamAt(std::uint64_t address, std::size_t count) {
    const auto& ram = Rom().ram();
    const std::size_t offset = static_cast<std::size_t>(address - Rom().part().ram_start);
    return {ram.begin() + static_cast<std::ptrdiff_t>(offset),
            ram.begin() + static_cast<std::ptrdiff_t>(offset + count)};
  }

  // Every checksum is refused: the lines go three times more, then the
  // download ends.
  void ExpectChecksumRefusedThreeTimes(std::uint64_t write_length, int failure,
                                       const char* message, int lines) {
    RomScript script;
    script.resend_checksums = 3;
    Start(testing::Lpc1768(), script);
    SetImage(CodeImage(900));
    Announce(write_length);
    CaptureOutput();
    EXPECT_EQ(SendUuEncodedBlock(port_, answer_, image_, 0, write_length), failure);
    EXPECT_EQ(Output(), std::string(write_length / 45, '.') + message);
    Rom().Stop();
    EXPECT_EQ(Rom().checksum_lines(), 3);
    EXPECT_EQ(Rom().data_lines(), lines);
  }

  LpcAnswerBuffer answer_{};
};

TEST_F(LpcDataTransfer, LinesAndChecksumsByWriteLength) {
  struct Row {
    std::uint64_t write_length;
    int lines;
    int checksums;
  };
  SetDebugLevel(1);
  Start(testing::Lpc1768());
  const auto image = CodeImage(16384);
  SetImage(image);
  int lines_before = 0;
  int checksums_before = 0;
  std::uint64_t offset = 0;
  for (const Row& row : {Row{180, 4, 1}, Row{900, 20, 1}, Row{1080, 24, 2}, Row{4140, 92, 5}}) {
    SCOPED_TRACE(row.write_length);
    Announce(row.write_length);
    EXPECT_EQ(SendUuEncodedBlock(port_, answer_, image_, offset, row.write_length), 0);
    Rom().Pump();
    EXPECT_EQ(Rom().data_lines() - lines_before, row.lines);
    EXPECT_EQ(Rom().checksum_lines() - checksums_before, row.checksums);
    EXPECT_EQ(RamAt(kBuffer, row.write_length),
              std::vector<std::uint8_t>(image.begin() + static_cast<long>(offset),
                                        image.begin() + static_cast<long>(offset + row.write_length)));
    lines_before = Rom().data_lines();
    checksums_before = Rom().checksum_lines();
    offset += 1000;
  }
}

TEST_F(LpcDataTransfer, BytesBeyondTheImageGoOutAsErased) {
  Start(testing::Lpc1768());
  // The buffer holds more than the image; what lies past ImageLength is not sent.
  std::vector<std::uint8_t> image = CodeImage(100);
  SetImage(image, 0, 8);
  image_.Bytes[100] = 0x42;
  Announce(180);
  EXPECT_EQ(SendUuEncodedBlock(port_, answer_, image_, 0, 180), 0);
  Rom().Stop();
  std::vector<std::uint8_t> expected = image;
  expected.resize(180, 0xFF);
  EXPECT_EQ(RamAt(kBuffer, 180), expected);
}

TEST_F(LpcDataTransfer, ChecksumRefusedThenAcceptedSendsTheLinesAgain) {
  RomScript script;
  script.resend_checksums = 2;
  Start(testing::Lpc1768(), script);
  const auto image = CodeImage(1080);
  SetImage(image);
  CaptureOutput();
  Announce(1080);
  EXPECT_EQ(SendUuEncodedBlock(port_, answer_, image_, 0, 1080), 0);
  const std::string output = Output();
  Rom().Stop();
  EXPECT_EQ(Rom().resends(), 2);
  // 24 lines and two checksums, and the first 20 lines twice more.
  EXPECT_EQ(Rom().data_lines(), 24 + 2 * 20);
  EXPECT_EQ(Rom().checksum_lines(), 4);
  EXPECT_EQ(RamAt(kBuffer, 1080), image);
  // One progress mark per line sent the first time.
  EXPECT_EQ(output, std::string(24, '.'));
}

TEST_F(LpcDataTransfer, ChecksumAfter20LinesRefusedThreeTimesEndsTheDownload) {
  ExpectChecksumRefusedThreeTimes(900, kNxpBlockChecksumRefused,
                                  "Error on writing block_CRC (1)\n", 20 + 3 * 20);
}

TEST_F(LpcDataTransfer, ChecksumAfterTheLastLinesRefusedThreeTimesEndsTheDownload) {
  ExpectChecksumRefusedThreeTimes(180, kNxpLastChecksumRefused,
                                  "Error on writing block_CRC (3)\n", 4 + 3 * 4);
}

TEST_F(LpcDataTransfer, WrongEchoOfADataLineEndsTheDownload) {
  RomScript script;
  script.corrupt_data_echo = 5;
  Start(testing::Lpc1768(), script);
  SetImage(CodeImage(900));
  Announce(900);
  CaptureOutput();
  EXPECT_EQ(SendUuEncodedBlock(port_, answer_, image_, 0, 900), kNxpDataEchoWrong);
  EXPECT_EQ(Output(), "......Error on writing data (1)\n");
}

TEST_F(LpcDataTransfer, RawBytesIncludingFlowControlCharactersLandUnchanged) {
  Start(testing::Lpc812());
  const auto image = CodeImage(1024);
  SetImage(image);
  ASSERT_EQ(SendAndVerify(port_, WriteCommand(0x10000270, 600).c_str(), answer_), 1);
  EXPECT_EQ(SendRawBlock(port_, image_, 0, 600), 0);
  Rom().Stop();
  EXPECT_EQ(RamAt(0x10000270, 600), std::vector<std::uint8_t>(image.begin(), image.begin() + 600));
}

TEST_F(LpcDataTransfer, RawEchoThatDiffersEndsTheDownloadWithoutMessage) {
  RomScript script;
  script.corrupt_data_echo = 0;
  Start(testing::Lpc812(), script);
  SetImage(CodeImage(1024));
  ASSERT_EQ(SendAndVerify(port_, WriteCommand(0x10000270, 256).c_str(), answer_), 1);
  CaptureOutput();
  EXPECT_EQ(SendRawBlock(port_, image_, 0, 256), kNxpDataEchoWrong);
  EXPECT_EQ(Output(), "");
}

TEST_F(LpcDataTransfer, RawEchoThatNeverComesEndsTheDownload) {
  RomScript script;
  script.start_synchronised = true;
  script.silent = true;
  StartTarget(testing::Lpc812(), script);
  SetImage(CodeImage(1024));
  EXPECT_EQ(SendRawBlock(port_, image_, 0, 256), kNxpDataEchoWrong);
}

}  // namespace
}  // namespace korvane
