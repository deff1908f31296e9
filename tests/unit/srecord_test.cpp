/*
 * Tests ConvertSrecord, which turns S-record text into an Image. Data records land in one address
 * region with unwritten gaps holding 0xFF. S7 and S9 set the start address, and S5 and S6 must
 * match the number of data records seen. The fixture captures stdout during each conversion, so a
 * test can check that nothing was printed. Because image_ is reused, tests reset it before
 * converting again. The table test checks each refusal's problem and the line its position falls
 * on.
 */
#include "image/srecord.h"

#include <gtest/gtest.h>

#include <string>

#include "base/debug_output.h"
#include "image/file_bytes.h"
#include "image/intel_hex.h"
#include "tests/support/srecords.h"

namespace korvane {
namespace {

using testing::SRecord;
using testing::SRecordText;

class SrecordTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  const ScopedDebugLevel level_one_{out, 1};
  LoadFailure Convert(const std::string& text) {
    ::testing::internal::CaptureStdout();
    // Stdout is captured only around this call, so out_ holds just what this conversion printed.
    const LoadFailure result = ConvertSrecord(out, text, image_);
    out_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  // Only the first Length bytes count; Bytes may hold more.
  std::string ImageBytes() const {
    return std::string(image_.Bytes.begin(),
                       image_.Bytes.begin() + static_cast<std::ptrdiff_t>(image_.Length));
  }

  Image image_;
  std::string out_;

 private:
};

TEST_F(SrecordTest, DataOfEveryAddressWidthLandsInOneRegionWithGapsErased) {
  // The S5 count is 3 because the empty S3 at 0x12 counts as a data record next to those at 0x10
  // and 0x14. The S0 header does not count.
  const std::string text = SRecordText({
      SRecord('0', 0, {'f', 'w'}),
      SRecord('3', 0x00000010, {0x31, 0x32}),
      SRecord('2', 0x000014, {0x41}),
      SRecord('3', 0x00000012, {}),  // no data: changes nothing, counts as a record
      SRecord('5', 3, {}),
      SRecord('7', 0x00000011, {}),
  }, "\r\n");
  ASSERT_EQ(Convert(text).Problem, LoadProblem::None) << out_;
  EXPECT_EQ(image_.Offset, 0U);
  EXPECT_TRUE(image_.AddressFromFile);
  EXPECT_EQ(image_.StartAddress, 0x11U);
  EXPECT_TRUE(image_.StartAddressGiven);
  EXPECT_EQ(out_, "");
  // 0x00–0x0F and 0x12–0x13 were never written, so they hold 0xFF. The two bytes at 0x10 read "12"
  // and the byte at 0x14 reads "A".
  EXPECT_EQ(ImageBytes(), std::string(16, '\xFF') + "12\xFF\xFF" "A");
  const auto span = SpanOfFileBytes(image_);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->First, 16U);
  EXPECT_EQ(span->End, 21U);
  // Bytes 18–19 are fill inside the span 16..21, not file bytes, so HoldsFileBytes is false.
  EXPECT_FALSE(HoldsFileBytes(image_, 18, 20));
}

TEST_F(SrecordTest, TheFirstDataRecordChoosesTheRegion) {
  ASSERT_EQ(Convert(SRecordText({SRecord('3', 0x1A000004, {7}), SRecord('7', 0, {})})).Problem,
            LoadProblem::None);
  // The region's offset here is 0x1A000000, so the record lands 4 bytes in, after four 0xFF bytes.
  EXPECT_EQ(image_.Offset, 0x1A000000U);
  EXPECT_EQ(ImageBytes(), std::string("\xFF\xFF\xFF\xFF\x07", 5));
}

TEST_F(SrecordTest, EverythingBehindTheTerminationIsIgnoredAndS9Of0SetsNoStart) {
  // The text after S9 produces neither a problem nor any output.
  ASSERT_EQ(Convert(SRecordText({SRecord('1', 4, {1}), SRecord('9', 0, {})}) + "garbage")
                .Problem,
            LoadProblem::None);
  EXPECT_EQ(image_.StartAddress, 0U);
  EXPECT_EQ(image_.Offset, 0U);
  EXPECT_EQ(ImageBytes(), std::string("\xFF\xFF\xFF\xFF\x01", 5));
  EXPECT_EQ(out_, "");
}

TEST_F(SrecordTest, AMatchingCountRecordMayEndTheFile) {
  // srec_cat writes no S9 when it knows no start address.
  const std::string good = SRecord('1', 0, {1, 2});
  // The count of 2 here covers both S1 records but not the S0 header.
  ASSERT_FALSE(Convert(SRecordText({SRecord('0', 0, {'h'}), good, SRecord('1', 2, {1, 2}),
                                    SRecord('5', 2, {})}))
                   .Failed());
  EXPECT_EQ(image_.Length, 4U);
  // Convert writes into the fixture's image_, so it is cleared before each further conversion.
  image_ = Image{};
  ASSERT_FALSE(Convert(SRecordText({good, SRecord('6', 1, {})})).Failed());
  // Data records that repeat bytes already placed are welcome.
  image_ = Image{};
  // The same record twice passes, and both copies count toward the S5 total of 2.
  ASSERT_FALSE(Convert(SRecordText({good, good, SRecord('5', 2, {})})).Failed());
}

TEST_F(SrecordTest, MalformedInputIsRefusedWithWhatAndWhere) {
  const std::string good = SRecord('1', 0, {1, 2});
  std::string bad_checksum = good;
  // Changing the last hex digit of the checksum always makes it wrong.
  bad_checksum.back() = bad_checksum.back() == '0' ? '1' : '0';
  struct Row {
    const char* name;
    std::string text;
    LoadProblem problem;
    std::size_t line;
  };
  // The expected line is where the reported position falls. A missing end is reported on the line
  // after the last record, and a count mismatch on the S5 or S6 record itself. The first two
  // regions are taken and only a third is refused.
  const Row kRows[] = {
      {"no termination", SRecordText({good}), LoadProblem::MissingEndRecord, 2},
      {"empty", "", LoadProblem::MissingEndRecord, 1},
      {"cut inside a record", good.substr(0, 7), LoadProblem::TruncatedRecord, 1},
      {"cut behind the S", "S", LoadProblem::TruncatedRecord, 1},
      {"checksum", SRecordText({bad_checksum, SRecord('9', 0, {})}), LoadProblem::ChecksumMismatch,
       1},
      {"not a hex digit", "S1050000XX0000\n", LoadProblem::WrongHexDigit, 1},
      {"reserved S4", SRecordText({good, SRecord('4', 0, {})}), LoadProblem::UnknownRecordType, 2},
      {"letter as type", "SX\n", LoadProblem::UnknownRecordType, 1},
      {"no record start", good + "\n:00000001FF\n", LoadProblem::MissingRecordStart, 2},
      {"count leaves no room", "S30300FC\n", LoadProblem::CountTooSmall, 1},
      {"S5 count wrong", SRecordText({good, SRecord('5', 2, {}), SRecord('9', 0, {})}),
       LoadProblem::RecordCountMismatch, 2},
      {"S6 count wrong", SRecordText({SRecord('6', 1, {}), SRecord('9', 0, {})}),
       LoadProblem::RecordCountMismatch, 1},
      {"beyond the region", SRecordText({SRecord('3', 0x3FFFFF, {1, 2}), SRecord('9', 0, {})}),
       LoadProblem::DataBeyondRegion, 1},
      {"third region",
       SRecordText({SRecord('3', 0x1A000000, {1}), SRecord('3', 0x1B000000, {2}),
                    SRecord('3', 0x1C000000, {3}), SRecord('7', 0, {})}),
       LoadProblem::RegionChange, 3},
      {"overlap with other data", SRecordText({good, SRecord('1', 1, {3}), SRecord('9', 0, {})}),
       LoadProblem::OverlappingData, 2},
      {"S9 with data", SRecordText({good, SRecord('9', 0, {1, 2})}), LoadProblem::WrongRecordLength,
       2},
      {"S5 with data", SRecordText({good, SRecord('5', 1, {0})}), LoadProblem::WrongRecordLength,
       2},
      {"count in the middle, then data", SRecordText({good, SRecord('5', 1, {}), good}),
       LoadProblem::MissingEndRecord, 4},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty image, so an earlier row's data cannot cause overlaps or
    // region changes.
    image_ = Image{};
    const LoadFailure result = Convert(row.text);
    EXPECT_EQ(result.Problem, row.problem);
    EXPECT_EQ(LineNumberAt(row.text, result.Position), row.line);
  }
}

}  // namespace
}  // namespace korvane
