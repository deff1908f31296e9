/*
 * Tests ConvertIntelHex by building Intel HEX text with the record helpers, converting it into an
 * Image and checking the result: length, region offset, start address, placed bytes, file-byte
 * spans and extra regions on success, and the LoadFailure fields on refusal. The fixture captures
 * stdout around each conversion, so tests can compare what the converter printed at a chosen
 * output level. The table-driven tests run one fresh Image per row under SCOPED_TRACE. Every
 * conversion is also checked against ExpectImageInvariants. The last test applies seeded random
 * edits to a valid text and checks that the invariants still hold.
 */
#include "image/intel_hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "tests/support/hex_records.h"
#include "tests/support/test_seed.h"
#include "image/file_bytes.h"
#include "image/image_placement.h"

namespace korvane {
namespace {

using testing::DataRecord;
using testing::EndOfFileRecord;
using testing::HexRecord;
using testing::HexText;
using testing::LinearRecord;
using testing::SegmentRecord;
using testing::StartLinearRecord;

// The fixture keeps the Output the converter prints through, and helpers to convert text, slice
// image bytes and check the image invariants.
class IntelHexTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;
  // Level 0 keeps conversions silent by default; the trace and start-address tests raise the level
  // themselves before comparing output.
  void SetUp() override { out.SetLevel(0); }

  // Converts `text` into `image` and returns what the converter printed.
  std::string Convert(const std::string& text, Image& image, LoadFailure& result) {
    ::testing::internal::CaptureStdout();
    // Capture has to start before the call and is ended by GetCapturedStdout, so the returned text
    // is exactly what this one conversion printed.
    result = ConvertIntelHex(out, text, image);
    return ::testing::internal::GetCapturedStdout();
  }

  // The image bytes from `offset` on, `count` of them.
  static std::vector<std::uint8_t> Bytes(const Image& image, std::size_t offset,
                                         std::size_t count) {
    // Copies the half-open range [offset, offset + count); the caller keeps offset + count within
    // image.Bytes, because the iterator arithmetic is not checked.
    return {image.Bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            image.Bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)};
  }

  // What every conversion must leave, failed or not.
  static void ExpectImageInvariants(const Image& image) {
    // Bytes may run past Length, since the buffer can be larger than the placed image, but never
    // past the region size.
    EXPECT_GE(image.Bytes.size(), image.Length);
    EXPECT_LE(image.Bytes.size(), kImageRegionSize);
    // Every byte from Length to the end of the buffer must still be erased; an empty tail passes
    // trivially.
    EXPECT_TRUE(
        std::all_of(image.Bytes.begin() + static_cast<std::ptrdiff_t>(image.Length),
                    image.Bytes.end(), [](std::uint8_t b) { return b == kErasedByte; }));
  }

 private:
};

TEST_F(IntelHexTest, RecordsOfEachTypeBuildTheImage) {
  // length, offset and start are the expected Image fields; check is an optional extra test and
  // may be null.
  struct Row {
    const char* name;
    std::string text;
    std::uint64_t length, offset, start;
    std::function<void(const Image&)> check;
  };
  const Row kRows[] = {
      {"data at 0", HexText({DataRecord(0, {1, 2, 3, 4}), EndOfFileRecord()}), 4, 0, 0,
       [](const Image& c) {
         EXPECT_EQ(Bytes(c, 0, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
       }},
      {"gap between records is erased and holds no file byte",
       HexText({DataRecord(0, {0xAA}), DataRecord(4, {0xBB}), EndOfFileRecord()}), 5, 0, 0,
       [](const Image& c) {
         // Bytes 1 to 3 were never written, so they keep the erased 0xFF. The three HoldsFileBytes
         // calls cover byte 0, bytes 1 to 3 and byte 4 as ranges with an exclusive end.
         EXPECT_EQ(Bytes(c, 0, 5), (std::vector<std::uint8_t>{0xAA, 0xFF, 0xFF, 0xFF, 0xBB}));
         EXPECT_TRUE(HoldsFileBytes(c, 0, 1));
         EXPECT_FALSE(HoldsFileBytes(c, 1, 4));
         EXPECT_TRUE(HoldsFileBytes(c, 4, 5));
       }},
      {"a record may repeat bytes already placed",
       HexText({DataRecord(0, {1, 2}), DataRecord(1, {2, 3})}), 3, 0, 0,
       [](const Image& c) {
         // Byte 1 is written twice with the same value 2, which is accepted; the overlap row in
         // the next test writes a different value and is refused.
         EXPECT_EQ(Bytes(c, 0, 3), (std::vector<std::uint8_t>{1, 2, 3}));
       }},
      {"lower-case digits", ":02000000abcd86\n:00000001ff\n", 2, 0, 0,
       [](const Image& c) {
         // Hand-written record: 02+00+00+00+AB+CD sums to 0x17A, and the two's complement of 0x7A
         // gives the checksum 0x86.
         EXPECT_EQ(Bytes(c, 0, 2), (std::vector<std::uint8_t>{0xAB, 0xCD}));
       }},
      {"04 record sets the region as image start",
       [] {
         // Sixteen records of 16 bytes each, record i filled with the value i at address i*16,
         // under the 04 base 0x1A00. Together they give a 256-byte image that starts at
         // 0x1A000000.
         std::vector<std::uint8_t> data(16);
         std::vector<std::string> records = {LinearRecord(0x1A00)};
         for (int i = 0; i < 16; ++i) {
           std::fill(data.begin(), data.end(), static_cast<std::uint8_t>(i));
           records.push_back(DataRecord(static_cast<std::uint16_t>(i * 16), data));
         }
         records.push_back(EndOfFileRecord());
         return HexText(records);
       }(),
       256, 0x1A000000, 0,
       [](const Image& c) {
         EXPECT_EQ(c.Bytes[0], 0);
         EXPECT_EQ(c.Bytes[255], 15);
       }},
      {"04 inside a region places data at its offset",
       HexText({LinearRecord(0x1A01), DataRecord(0x0010, {7})}), 0x10011, 0x1A000000, 0,
       [](const Image& c) {
         // The base 0x1A01 puts the byte at absolute 0x1A010010. The image keeps Offset
         // 0x1A000000, so the byte sits 0x10010 in and Length becomes 0x10011.
         EXPECT_EQ(c.Bytes[0x10010], 7);
         // The file-byte span covers only the one record byte, not the erased bytes in front of
         // it.
         EXPECT_EQ(SpanOfFileBytes(c)->First, 0x10010U);
         EXPECT_EQ(SpanOfFileBytes(c)->End, 0x10011U);
         EXPECT_TRUE(c.AddressFromFile);
       }},
      {"the last 04 before data sets the image start",
       HexText(
           {LinearRecord(0x1000), LinearRecord(0x1B00), LinearRecord(0x0000), DataRecord(0, {1})}),
       1, 0, 0, nullptr},
      {"04 changes within the region are accepted after data",
       HexText(
           {LinearRecord(0x1A00), DataRecord(0, {1}), LinearRecord(0x1A01), DataRecord(0, {2})}),
       0x10001, 0x1A000000, 0,
       [](const Image& c) {
         // 0x1A00 and 0x1A01 land in the same region, so the second byte goes 0x10000 past the
         // first rather than starting a new region.
         EXPECT_EQ(c.Bytes[0], 1);
         EXPECT_EQ(c.Bytes[0x10000], 2);
       }},
      {"02 record is a segment base", HexText({SegmentRecord(0x0800), DataRecord(0x9000, {0x5A})}),
       0x11001, 0, 0,
       [](const Image& c) {
         // The segment base is 0x0800 * 16 = 0x8000; adding the record address 0x9000 gives
         // 0x11000. The byte just below it is still erased.
         EXPECT_EQ(c.Bytes[0x11000], 0x5A);
         EXPECT_EQ(c.Bytes[0x10FFF], 0xFF);
       }},
      {"03 record gives CS x 16 + IP", HexText({HexRecord(0x03, 0, {0x12, 0x34, 0x00, 0x10})}), 0,
       0, 0x12350, nullptr},
      {"05 record sets the start address", HexText({StartLinearRecord(0x101)}), 0, 0, 0x101,
       nullptr},
      {"the last start record wins",
       HexText({StartLinearRecord(0x101), StartLinearRecord(0x1A000131)}), 0, 0, 0x1A000131,
       nullptr},
      {"zero-length data record still raises the length", HexText({DataRecord(0x0200, {})}), 0x200,
       0, 0,
       [](const Image& c) {
         // The empty record at 0x200 sets Length to 0x200 but places nothing, so every byte is
         // erased and there is no file-byte span.
         EXPECT_TRUE(std::all_of(c.Bytes.begin(), c.Bytes.begin() + 0x200,
                                 [](std::uint8_t b) { return b == 0xFF; }));
         EXPECT_FALSE(SpanOfFileBytes(c).has_value());
       }},
      {"CR LF line ends", HexText({DataRecord(0, {1, 2}), EndOfFileRecord()}, "\r\n"), 2, 0, 0,
       nullptr},
      {"empty lines are skipped",
       "\n\r\n" + DataRecord(0, {1}) + "\n\n\r\r\n" + DataRecord(1, {2}) + "\n\n" +
           EndOfFileRecord() + "\n\n",
       2, 0, 0, nullptr},
      {"last line without a line feed",
       DataRecord(0, {1}) + "\n" + DataRecord(1, {2}) + "\n" + EndOfFileRecord(), 2, 0, 0,
       [](const Image& c) { EXPECT_EQ(c.Bytes[1], 2); }},
      {"anything after the end record is ignored",
       HexText({DataRecord(0, {1}), EndOfFileRecord()}) + "garbage\x01\x02 :zz\n" +
           DataRecord(8, {2}),
       1, 0, 0, nullptr},
      {"text behind the checksum is not read", ":0100000042BD checksum! whatever\n:00000001FF\n", 1,
       0, 0, nullptr},
      {"only an end record", ":00000001FF\n", 0, 0, 0,
       [](const Image& c) { EXPECT_FALSE(SpanOfFileBytes(c).has_value()); }},
  };
  // Each row gets a fresh Image and LoadFailure, so no row depends on an earlier one.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Image image;
    LoadFailure result;
    Convert(row.text, image, result);
    EXPECT_EQ(result.Problem, LoadProblem::None);
    EXPECT_EQ(image.Length, row.length);
    EXPECT_EQ(image.Offset, row.offset);
    EXPECT_EQ(image.StartAddress, row.start);
    ExpectImageInvariants(image);
    if (row.check) row.check(image);
  }
}

// Position is a character offset into the text: MissingRecordStart and WrongHexDigit point at the
// bad character, while most other problems point at the start of the failing record, and a missing
// end record points at the end of the text.
TEST_F(IntelHexTest, BadTextIsRefusedWithItsCause) {
  struct Row {
    const char* name;
    std::string text;
    LoadProblem problem;
    std::size_t position;
    unsigned char byte;
    std::uint8_t type;
    std::uint64_t address;
  };
  // ":01000000" (9) + "01" + a 2-digit checksum + "\n" makes 14, so offset 14 is the second record
  // and 28 is the end of two records.
  const std::string good = DataRecord(0, {1}) + "\n";  // 14 characters
  const Row kRows[] = {
      {"space at a record start", good + " " + good, LoadProblem::MissingRecordStart, 14, ' ', 0,
       0},
      {"tab at a record start", "\t" + good, LoadProblem::MissingRecordStart, 0, '\t', 0, 0},
      {"form feed at a record start", good + "\f", LoadProblem::MissingRecordStart, 14, '\f', 0, 0},
      {"NUL at a record start", std::string(1, '\0'), LoadProblem::MissingRecordStart, 0, 0, 0, 0},
      {"binary garbage",
       "\x7F"
       "ELF\x02\x01",
       LoadProblem::MissingRecordStart, 0, 0x7F, 0, 0},
      {"non-hex in the header", ":0G00000000\n", LoadProblem::WrongHexDigit, 2, 'G', 0, 0},
      {"non-hex in the data", ":0200000012X400\n", LoadProblem::WrongHexDigit, 11, 'X', 0, 0},
      {"data shorter than its length", ":0400000001\n", LoadProblem::WrongHexDigit, 11, '\n', 0, 0},
      {"record type 06", good + HexRecord(0x06, 0, {}), LoadProblem::UnknownRecordType, 14, 0, 6,
       0},
      {"record type FF", HexRecord(0xFF, 0, {}), LoadProblem::UnknownRecordType, 0, 0, 0xFF, 0},
      {"data in a third region",
       HexText({LinearRecord(0x1A00), DataRecord(0, {1}), LinearRecord(0x1A01), DataRecord(0, {2}),
                LinearRecord(0x1B00), DataRecord(0, {3}), LinearRecord(0x1C00),
                DataRecord(0, {4})}),
       LoadProblem::RegionChange, 106, 0, 0, 0x1C000000},
      {"overlap with other data", HexText({DataRecord(0, {1, 2}), DataRecord(1, {3})}),
       LoadProblem::OverlappingData, 16, 0, 0, 1},
      {"data below the image start",
       HexText({LinearRecord(0x1A00), SegmentRecord(0x0000), DataRecord(0x10, {1})}),
       LoadProblem::DataBelowImage, 32, 0, 0, 0x10},
      {"data beyond the 4 MiB region",
       HexText({LinearRecord(0x003F), DataRecord(0xFFF0, std::vector<std::uint8_t>(17, 0))}),
       LoadProblem::DataBeyondRegion, 16, 0, 0, 0x3FFFF0},
      {"highest address of the address space",
       HexText({LinearRecord(0xFFFF), DataRecord(0xFFFF, {1, 2})}), LoadProblem::DataBeyondRegion,
       16, 0, 0, 0xFFFFFFFF},
      {"far segment, then two more regions",
       HexText({SegmentRecord(0xFFFF), DataRecord(0xFFFF, {1}), LinearRecord(0x0100),
                DataRecord(0, {2}), LinearRecord(0x0200), DataRecord(0, {3})}),
       LoadProblem::RegionChange, 76, 0, 0, 0x02000000},
      {"04 without data", HexText({HexRecord(0x04, 0, {})}), LoadProblem::WrongRecordLength, 0, 0,
       4, 0},
      {"02 without data", HexText({HexRecord(0x02, 0, {})}), LoadProblem::WrongRecordLength, 0, 0,
       2, 0},
      {"04 with one byte", ":010000041AE1\n", LoadProblem::WrongRecordLength, 0, 0, 4, 0},
      {"04 with three bytes", HexText({HexRecord(0x04, 0, {0x01, 0x1A, 0x00})}),
       LoadProblem::WrongRecordLength, 0, 0, 4, 0},
      {"02 with four bytes", HexText({HexRecord(0x02, 0, {0x10, 0x00, 0x00, 0x00})}),
       LoadProblem::WrongRecordLength, 0, 0, 2, 0},
      {"03 with three bytes", HexText({HexRecord(0x03, 0, {0x10, 0x00, 0x01})}),
       LoadProblem::WrongRecordLength, 0, 0, 3, 0},
      {"05 with two bytes", HexText({HexRecord(0x05, 0, {0x00, 0x01})}),
       LoadProblem::WrongRecordLength, 0, 0, 5, 0},
      {"05 with 255 bytes", HexText({HexRecord(0x05, 0, std::vector<std::uint8_t>(255, 0xEE))}),
       LoadProblem::WrongRecordLength, 0, 0, 5, 0},
      {"header cut short", good + ":0400", LoadProblem::TruncatedRecord, 14, 0, 0, 0},
      {"data cut short", ":04000000010203", LoadProblem::TruncatedRecord, 0, 0, 0, 0},
      {"lone colon", ":", LoadProblem::TruncatedRecord, 0, 0, 0, 0},
      {"checksum digits missing", ":0100000042\n", LoadProblem::WrongHexDigit, 11, '\n', 0, 0},
      {"checksum cut short", ":0100000042B", LoadProblem::TruncatedRecord, 0, 0, 0, 0},
      {"wrong checksum of a data record", good + ":0100000042FF\n", LoadProblem::ChecksumMismatch,
       14, 0, 0, 0},
      {"wrong checksum of an end record", good + ":00000001FE\n", LoadProblem::ChecksumMismatch, 14,
       0, 1, 0},
      {"empty text", "", LoadProblem::MissingEndRecord, 0, 0, 0, 0},
      {"only line ends", "\r\n\n", LoadProblem::MissingEndRecord, 3, 0, 0, 0},
      {"cut at a line boundary", good + good, LoadProblem::MissingEndRecord, 28, 0, 0, 0},
  };
  // The records that set up a region are 16 characters each with their line feed, and a one-byte
  // data record is 14. So the third-region record starts at 4*16 + 3*14 = 106, and the far-segment
  // case refuses at 16+14+16+14+16 = 76.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Image image;
    LoadFailure result;
    Convert(row.text, image, result);
    EXPECT_EQ(result.Problem, row.problem);
    EXPECT_EQ(result.Position, row.position);
    // Character-level problems report the offending byte; all other problems are compared on
    // RecordType, which stays 0 where the row does not set it.
    if (row.problem == LoadProblem::MissingRecordStart || row.problem == LoadProblem::WrongHexDigit) {
      EXPECT_EQ(result.Byte, row.byte);
    } else {
      EXPECT_EQ(result.RecordType, row.type);
    }
    // An address of 0 in a row means it is not checked, so no row can expect a refusal at address
    // 0.
    if (row.address != 0) {
      EXPECT_EQ(result.Address, row.address);
    }
    ExpectImageInvariants(image);
  }
}

// The checksum bytes 01 and 42 sum to 0x43, whose two's complement 0xBD is the expected value; the
// text carries 0xFF.
TEST_F(IntelHexTest, AChecksumMismatchGivesBothValues) {
  Image image;
  LoadFailure result;
  Convert(":0100000042FF\n", image, result);
  ASSERT_EQ(result.Problem, LoadProblem::ChecksumMismatch);
  EXPECT_EQ(result.ChecksumFound, 0xFF);
  EXPECT_EQ(result.ChecksumExpected, 0xBD);
  // The record did not act on the image.
  EXPECT_FALSE(SpanOfFileBytes(image).has_value());
}

// The image is preset as if an earlier file had placed eight 0x11 bytes at region 0 with an
// address from the file.
TEST_F(IntelHexTest, AnImageAlreadyHoldingDataKeepsItsRegionAndGainsASecond) {
  // An earlier file left data placed against region 0.
  Image image;
  image.Bytes.assign(8, 0x11);
  image.Length = 8;
  image.AddressFromFile = true;
  LoadFailure result;
  Convert(HexText({LinearRecord(0x1A00), DataRecord(0, {1})}), image, result);
  EXPECT_EQ(result.Problem, LoadProblem::None);
  EXPECT_EQ(image.Offset, 0u);
  // The converter keeps the earlier region as the main one (Offset stays 0), and the 0x1A00 data
  // becomes the single extra region.
  ASSERT_EQ(image.MoreRegions.size(), 1u);
  EXPECT_EQ(image.MoreRegions[0].Offset, 0x1A000000u);
  EXPECT_EQ(image.MoreRegions[0].Length, 1u);

  // Records grow the earlier image; repeating a byte is fine, changing one is not.
  Convert(HexText({LinearRecord(0x0000), DataRecord(6, {0x11, 0x11, 3, 4})}), image, result);
  EXPECT_EQ(result.Problem, LoadProblem::None);
  // Data at 6 rewrites bytes 6 and 7 with the same 0x11 and appends 3 and 4 at bytes 8 and 9, so
  // Length grows from 8 to 10.
  EXPECT_EQ(image.Length, 10u);
  EXPECT_EQ(Bytes(image, 4, 6), (std::vector<std::uint8_t>{0x11, 0x11, 0x11, 0x11, 3, 4}));
  ExpectImageInvariants(image);
  // With no 04 record the address 7 is measured against region 0, where byte 7 already holds 0x11,
  // so the new value 0x12 is refused.
  Convert(HexText({DataRecord(7, {0x12})}), image, result);
  EXPECT_EQ(result.Problem, LoadProblem::OverlappingData);
  EXPECT_EQ(result.Address, 7u);
  EXPECT_EQ(result.Byte, 0x12);
  EXPECT_EQ(result.EarlierByte, 0x11);

  // A third region is one too many, and leaves no empty region behind.
  Convert(HexText({LinearRecord(0x1B00), DataRecord(0, {1})}), image, result);
  // The refused third region must not leave an empty entry behind in MoreRegions.
  EXPECT_EQ(result.Problem, LoadProblem::RegionChange);
  EXPECT_EQ(result.Address, 0x1B000000u);
  EXPECT_EQ(image.MoreRegions.size(), 1u);
}

// The preset is like the one above but without AddressFromFile, and no earlier record wrote byte
// 2; here the record replaces the byte instead of being refused.
TEST_F(IntelHexTest, ARawBinaryNamedFirstMayBeWrittenOver) {
  Image image;
  image.Bytes.assign(8, 0x11);
  image.Length = 8;
  LoadFailure result;
  Convert(HexText({DataRecord(2, {0x22})}), image, result);
  EXPECT_EQ(result.Problem, LoadProblem::None);
  EXPECT_EQ(image.Bytes[2], 0x22);
}

// The first region that receives data becomes the main image: 0x1B00 data at 0x10 gives Length
// 0x11. The later 0x1A00 region goes to MoreRegions, and repeating its byte at 0 is allowed.
TEST_F(IntelHexTest, BothBanksOfATwoBankPartLoadAsTwoRegions) {
  Image image;
  LoadFailure result;
  Convert(HexText({LinearRecord(0x1B00), DataRecord(0x10, {0xB0}), LinearRecord(0x1A00),
                   DataRecord(0, {0xA0}), DataRecord(0, {0xA0})}),
          image, result);
  ASSERT_EQ(result.Problem, LoadProblem::None);
  EXPECT_EQ(image.Offset, 0x1B000000u);
  EXPECT_EQ(image.Length, 0x11u);
  ASSERT_EQ(image.MoreRegions.size(), 1u);
  EXPECT_EQ(image.MoreRegions[0].Offset, 0x1A000000u);
  EXPECT_EQ(image.MoreRegions[0].Bytes[0], 0xA0);
  EXPECT_TRUE(HoldsFileBytes(image.MoreRegions[0], 0, 1));
}

// A preset Offset with Length 0 holds no data, so the file's 04 record may replace it.
TEST_F(IntelHexTest, AnEmptyEarlierImageLetsTheNextFileChooseItsRegion) {
  Image image;
  image.Offset = 0x1A000000;  // an earlier file named a region but placed nothing
  LoadFailure result;
  Convert(HexText({LinearRecord(0x1B00), DataRecord(0, {1})}), image, result);
  EXPECT_EQ(result.Problem, LoadProblem::None);
  EXPECT_EQ(image.Offset, 0x1B000000u);
}

TEST_F(IntelHexTest, OnlyAddressRecordsChooseTheRegion) {
  // Unlike an S-record or ELF file, a data record does not move the region
  // an earlier file named: without an 04 record its address is measured
  // against that region.
  Image image;
  // Absolute 0x100 lies below the preset 0x1A000000. The refusal leaves Offset as it was and does
  // not set AddressFromFile.
  image.Offset = 0x1A000000;
  LoadFailure result;
  Convert(HexText({DataRecord(0x0100, {1})}), image, result);
  EXPECT_EQ(result.Problem, LoadProblem::DataBelowImage);
  EXPECT_EQ(result.Address, 0x100u);
  EXPECT_EQ(image.Offset, 0x1A000000u);
  EXPECT_FALSE(image.AddressFromFile);
}

TEST_F(IntelHexTest, ImageStopsAtTheRegionEnd) {
  Image image;
  LoadFailure result;
  // 0x003F0000 + 0xFFFF is 0x3FFFFF, the last byte the region holds, so the image grows exactly to
  // kImageRegionSize.
  Convert(HexText({LinearRecord(0x003F), DataRecord(0xFFFF, {0x77})}), image, result);
  ASSERT_EQ(result.Problem, LoadProblem::None);
  EXPECT_EQ(image.Length, kImageRegionSize);
  EXPECT_EQ(image.Bytes.size(), kImageRegionSize);
  EXPECT_EQ(image.Bytes.back(), 0x77);
}

// At level 4 each record prints its fields. The 04 record shows RealAddress 00000000, its base
// taking effect only after it. The size line reports 0x10 + 2 = 18 in decimal. The final type 01
// lines show that the text carries an end record even though none is listed.
TEST_F(IntelHexTest, TracesRecordsAtLevel4AndGrowthAtLevel3) {
  const std::string text = HexText({LinearRecord(0x1A00), DataRecord(0x0010, {1, 2})});
  Image image;
  LoadFailure result;
  out.SetLevel(4);
  EXPECT_EQ(Convert(text, image, result),
            "RecordLength = 02\nRecordAddress = 0000\nRealAddress = 00000000\nRecordType = 04\n"
            "RecordLength = 02\nRecordAddress = 0010\nRealAddress = 1A000010\nRecordType = 00\n"
            "Image size now: 18\n"
            "RecordLength = 00\nRecordAddress = 0000\nRealAddress = 1A000000\nRecordType = 01\n");
  Image again;
  // At level 3 only the growth line remains, which is why a fresh image is used.
  out.SetLevel(3);
  EXPECT_EQ(Convert(text, again, result), "Image size now: 18\n");
}

// The conversion only notes the start address; the file's load prints it
// behind its "loaded..." line (load_files_test.cpp).
TEST_F(IntelHexTest, StartAddressIsNotedTheLastRecordStanding) {
  // The 05 record is overridden by the 03 record after it: CS 0x1000 * 16 + IP 0x0123 = 0x10123.
  // Nothing is printed at level 1.
  Image image;
  LoadFailure result;
  out.SetLevel(1);
  EXPECT_EQ(
      Convert(HexText({StartLinearRecord(0x101), HexRecord(0x03, 0, {0x10, 0x00, 0x01, 0x23})}),
              image, result),
      "");
  EXPECT_TRUE(image.StartAddressGiven);
  EXPECT_EQ(image.StartAddress, 0x10123U);
}

// Counts the '\n' characters in front of the position and adds 1. A carriage return does not
// count, and a position past the end counts the whole text ("a\n" at 99 gives 2).
TEST(LineNumberAt, CountsLineFeedsBefore) {
  EXPECT_EQ(LineNumberAt("", 0), 1u);
  EXPECT_EQ(LineNumberAt("a\nb\nc", 4), 3u);
  EXPECT_EQ(LineNumberAt("a\r\nb", 3), 2u);
  EXPECT_EQ(LineNumberAt("a\n", 99), 2u);
}

// Mutated valid texts: whatever the converter makes of them, it stays inside
// its buffer and its bound (the sanitizer build watches the accesses).
TEST_F(IntelHexTest, MutatedTextsNeverBreakTheImageInvariants) {
  // The seed text exercises 04, data, 02, a full 16-byte record, 05 and end records with CR LF
  // line ends, so edits can hit every record kind.
  const std::string seed_text =
      HexText({LinearRecord(0x1A00), DataRecord(0, {1, 2, 3, 4}), SegmentRecord(0x0100),
               DataRecord(0xFFF0, std::vector<std::uint8_t>(16, 0xAB)),
               StartLinearRecord(0x1A000101), EndOfFileRecord()},
              "\r\n");
  // Puts ReplayHint's text on every failure in this loop.
  SCOPED_TRACE(testing::ReplayHint());
  // Seeding from TestSeed makes a failing run repeat with the same seed.
  std::mt19937_64 random(testing::TestSeed());
  // Holds hex digits in both cases, the record colon, line ends, a space, the non-hex 'G' and a
  // 0xFF byte, so edits produce both near-valid and invalid text.
  const std::string alphabet = "0123456789ABCDEFabcdef:\r\n G\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed_text;
    const int edits = 1 + static_cast<int>(random() % 6);
    // The loop stops once the text is empty, because random() % text.size() would then divide by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          // Removes 1 to 8 characters; std::string::erase shortens the count when fewer characters
          // remain.
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
      }
    }
    Image image;
    // Calls the converter directly, without stdout capture; output level 0 keeps the 3000 rounds
    // quiet.
    const LoadFailure result = ConvertIntelHex(out, text, image);
    // A failure position may equal the text length, as for a missing end record, but never go
    // beyond it.
    ASSERT_LE(result.Position, text.size());
    ExpectImageInvariants(image);
    // Reports the first text that broke an expectation and stops, so the log shows one
    // reproducible case instead of thousands.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "text: " << ::testing::PrintToString(text);
      return;
    }
  }
}

}  // namespace
}  // namespace korvane
