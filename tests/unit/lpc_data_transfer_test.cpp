// The data phase of the write command, UU-encoded and raw, against
// korvane-sim's LPC boot ROM: what lands in the target's RAM, the data and
// checksum lines it takes and the recovery after "RESEND".
#include <gtest/gtest.h>

#include <string>

#include "base/status.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/isp/raw_transfer.h"
#include "nxp/isp/uu_transfer.h"
#include "tests/unit/lpc_target_fixture.h"
#include "tests/unit/result_printer.h"

namespace korvane {
namespace {

using testing::CodeImage;

constexpr std::uint64_t kBuffer = 0x10000200;

class LpcDataTransfer : public testing::LpcTargetTest {
 protected:
  // The boot ROM of korvane-sim's `arguments`, past the handshake.
  void Start(const std::vector<std::string>& arguments) {
    StartTarget(arguments);
    Target().SynchroniseDirectly();
  }

  // Announces `count` bytes with the write command, as the sector transfer does.
  void Announce(std::uint64_t count) {
    ASSERT_TRUE(SendAndVerify(link_, WriteCommand(kBuffer, count).c_str()));
  }

  std::vector<std::uint8_t> RamAt(std::uint64_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
      bytes.push_back(Rom().Memory().ReadRam(static_cast<std::uint32_t>(address + i)));
    }
    return bytes;
  }

  // Every checksum is refused: the lines go three times more, then the
  // download ends.
  void ExpectChecksumRefusedThreeTimes(std::uint64_t write_length, Result failure,
                                       const char* message, std::uint32_t lines) {
    Start({"--part=LPC1768", "--resend=3"});
    SetImage(CodeImage(900));
    Announce(write_length);
    CaptureOutput();
    EXPECT_EQ(SendUuEncodedBlock(link_, image_, 0, write_length), failure);
    EXPECT_EQ(Output(), std::string(write_length / 45, '.') + "\n" + message);
    Target().Settle();
    EXPECT_EQ(Rom().Statistics().checksum_lines, 3U);
    EXPECT_EQ(Rom().Statistics().data_lines, lines);
  }

  IspLink link_{port_};
};

TEST_F(LpcDataTransfer, LinesAndChecksumsByWriteLength) {
  struct Row {
    std::uint64_t write_length;
    int lines;
    int checksums;
  };
  out.SetLevel(1);
  Start({"--part=LPC1768"});
  const auto image = CodeImage(16384);
  SetImage(image);
  std::uint64_t offset = 0;
  for (const Row& row : {Row{180, 4, 1}, Row{900, 20, 1}, Row{1080, 24, 2}, Row{4140, 92, 5}}) {
    SCOPED_TRACE(row.write_length);
    Announce(row.write_length);
    EXPECT_EQ(SendUuEncodedBlock(link_, image_, offset, row.write_length),
              Result::Success());
    Target().Settle();
    // The ROM's record of the finished write: where, how much, its lines.
    EXPECT_EQ(Target().Events("data").back(),
              "0x10000200 " + std::to_string(row.write_length) + " lines=" +
                  std::to_string(row.lines) + " checksums=" + std::to_string(row.checksums) +
                  " resends=0");
    EXPECT_EQ(RamAt(kBuffer, row.write_length),
              std::vector<std::uint8_t>(image.begin() + static_cast<long>(offset),
                                        image.begin() + static_cast<long>(offset + row.write_length)));
    offset += 1000;
  }
}

TEST_F(LpcDataTransfer, BytesBeyondTheImageGoOutAsErased) {
  Start({"--part=LPC1768"});
  // The buffer holds more than the image; what lies past ImageLength is not sent.
  std::vector<std::uint8_t> image = CodeImage(100);
  SetImage(image, 0, 8);
  image_.Bytes[100] = 0x42;
  Announce(180);
  EXPECT_EQ(SendUuEncodedBlock(link_, image_, 0, 180), Result::Success());
  Target().Settle();
  std::vector<std::uint8_t> expected = image;
  expected.resize(180, 0xFF);
  EXPECT_EQ(RamAt(kBuffer, 180), expected);
}

TEST_F(LpcDataTransfer, ChecksumRefusedThenAcceptedSendsTheLinesAgain) {
  Start({"--part=LPC1768", "--resend=2"});
  const auto image = CodeImage(1080);
  SetImage(image);
  CaptureOutput();
  Announce(1080);
  EXPECT_EQ(SendUuEncodedBlock(link_, image_, 0, 1080), Result::Success());
  const std::string output = Output();
  Target().Settle();
  // 24 lines and two checksums, and the first 20 lines twice more.
  EXPECT_EQ(Target().Events("data"),
            std::vector<std::string>{"0x10000200 1080 lines=64 checksums=4 resends=2"});
  EXPECT_EQ(RamAt(kBuffer, 1080), image);
  // One progress mark per line sent the first time.
  EXPECT_EQ(output, std::string(24, '.'));
}

TEST_F(LpcDataTransfer, ChecksumAfter20LinesRefusedThreeTimesEndsTheDownload) {
  ExpectChecksumRefusedThreeTimes(900, Result::Failure(Reason::BlockChecksumRefused),
                                  "Error on writing block_CRC (1)\n", 20 + 3 * 20);
}

TEST_F(LpcDataTransfer, ChecksumAfterTheLastLinesRefusedThreeTimesEndsTheDownload) {
  ExpectChecksumRefusedThreeTimes(180, Result::Failure(Reason::LastChecksumRefused),
                                  "Error on writing block_CRC (3)\n", 4 + 3 * 4);
}

TEST_F(LpcDataTransfer, WrongEchoOfADataLineEndsTheDownload) {
  // The echo of the sixth line.
  Start({"--part=LPC1768", "--corrupt-echo=6"});
  SetImage(CodeImage(900));
  Announce(900);
  CaptureOutput();
  EXPECT_EQ(SendUuEncodedBlock(link_, image_, 0, 900),
            Result::Failure(Reason::DataEchoWrong));
  EXPECT_EQ(Output(), "......\nError on writing data (1)\n");
}

TEST_F(LpcDataTransfer, RawBytesIncludingFlowControlCharactersLandUnchanged) {
  Start({"--part=LPC812M101FDH20"});
  const auto image = CodeImage(1024);
  SetImage(image);
  ASSERT_TRUE(SendAndVerify(link_, WriteCommand(0x10000270, 600).c_str()));
  EXPECT_EQ(SendRawBlock(link_, image_, 0, 600), Result::Success());
  Target().Settle();
  EXPECT_EQ(Target().Events("data"), std::vector<std::string>{"0x10000270 600 raw"});
  EXPECT_EQ(RamAt(0x10000270, 600), std::vector<std::uint8_t>(image.begin(), image.begin() + 600));
}

TEST_F(LpcDataTransfer, RawEchoThatDiffersEndsTheDownloadWithoutMessage) {
  // The echo of the first byte.
  Start({"--part=LPC812M101FDH20", "--corrupt-echo=1"});
  SetImage(CodeImage(1024));
  ASSERT_TRUE(SendAndVerify(link_, WriteCommand(0x10000270, 256).c_str()));
  CaptureOutput();
  EXPECT_EQ(SendRawBlock(link_, image_, 0, 256), Result::Failure(Reason::DataEchoWrong));
  EXPECT_EQ(Output(), "");
}

TEST_F(LpcDataTransfer, RawEchoThatNeverComesEndsTheDownload) {
  // The ROM takes the bytes, but its echoes are lost.
  Start({"--part=LPC812M101FDH20", "--replace=data:"});
  SetImage(CodeImage(1024));
  ASSERT_TRUE(SendAndVerify(link_, WriteCommand(0x10000270, 256).c_str()));
  EXPECT_EQ(SendRawBlock(link_, image_, 0, 256), Result::Failure(Reason::DataEchoWrong));
}

}  // namespace
}  // namespace korvane
