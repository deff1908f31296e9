/*
 * These tests load scratch files into one image in command-line order through LoadInputFiles, then
 * compare the bytes, addresses, problem and printed report. The fixture's Load turns ScratchFile
 * paths and formats into the InputFile list and captures stdout around the call. It checks that
 * any failure is LoadFailed at the Load step with exit status 1, and reduces the result to a
 * LoadProblem. The image and captured output live on the fixture, so a test that loads twice
 * resets image_ in between. A derived fixture feeds in images written from random bytes by outside
 * tools, and a test is skipped when its tool cannot be started.
 */
#include "image/load_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "base/result.h"
#include "image/load_failure.h"
#include "os/posix_system.h"
#include "tests/support/child_process.h"
#include "tests/support/hex_records.h"
#include "tests/support/load_failure_cases.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/srecords.h"
#include "tests/support/test_seed.h"

namespace korvane {
namespace {

using testing::DataRecord;
using testing::EndOfFileRecord;
using testing::HexRecord;
using testing::HexText;
using testing::LinearRecord;
using testing::ScopedTempDir;
using testing::SRecord;
using testing::SRecordText;
using testing::StartLinearRecord;

// A written file's path paired with the format the command line would give it; Hex, Binary and
// Named pick that format regardless of the file's name.
struct ScratchFile {
  std::string path;
  FileFormat format;
};

// Files written into a scratch directory and listed as the command line
// lists them.
class LoadFilesTest : public ::testing::Test {
 protected:
  // The run's output: what the code under test prints goes through it.
  korvane::Output out;

 public:  // for the case tables' file makers
  ScratchFile Hex(const std::string& name, const std::string& text) {
    return {scratch_.Write(name, text), FileFormat::Hex};
  }
  ScratchFile Binary(const std::string& name, const std::string& bytes) {
    return {scratch_.Write(name, bytes), FileFormat::Binary};
  }
  // A file named without a format option: read by its contents.
  ScratchFile Named(const std::string& name, const std::string& bytes) {
    return {scratch_.Write(name, bytes), FileFormat::ByContent};
  }

  // Loads `files` (in command-line order) into `image_` and returns the
  // problem the load failed with (None for success); its output lands in
  // `out_`. Every failure is the run's LoadFailed, which ends it with status 1.
  LoadProblem Load(const std::vector<ScratchFile>& files) {
    // Each InputFile keeps a c_str pointer into a ScratchFile path, which stays valid because the
    // caller's vector outlives the call.
    std::vector<InputFile> list;
    for (const ScratchFile& file : files) {
      list.push_back({file.path.c_str(), file.format});
    }
    ::testing::internal::CaptureStdout();
    // Stdout is captured only around this call, so out_ holds this load's output alone, and each
    // Load overwrites it.
    const Result result = LoadInputFiles(out, system, dump_, list, image_);
    out_ = ::testing::internal::GetCapturedStdout();
    if (result.Failed()) {
      EXPECT_TRUE(result.Is(Reason::LoadFailed));
      EXPECT_EQ(result.At(), Step::Load);
      EXPECT_EQ(result.ExitStatus(), 1);
    }
    return LoadProblemOf(result);
  }

  // Copies only the first Length bytes of Bytes, which requires Length not to exceed Bytes.size().
  std::string ImageBytes() const {
    return std::string(image_.Bytes.begin(),
                       image_.Bytes.begin() + static_cast<std::ptrdiff_t>(image_.Length));
  }

  // These members are public so the case tables' lambdas can reach scratch_ and the file makers
  // through a LoadFilesTest reference.
  ScopedTempDir scratch_;
  PosixSystem system;
  ImageDump dump_;
  Image image_;
  std::string out_;

 private:
};

// Worked trace: a puts A1 and A2 at 0 and 1; b puts A2 at 1 again, which is the same value and so
// not an overlap; c, written with CRLF line ends, puts C3 at 2. At level 3 the output first names
// the files after the first one in reverse order (c, then b), then reads them in order.
TEST_F(LoadFilesTest, FilesLoadInCommandLineOrder) {
  const ScratchFile a = Hex("a", HexText({DataRecord(0, {0xA1, 0xA2})}));
  const ScratchFile b = Hex("b", HexText({DataRecord(1, {0xA2}), EndOfFileRecord()}));
  const ScratchFile c = Hex("c", HexText({DataRecord(2, {0xC3})}, "\r\n"));
  out.SetLevel(3);
  ASSERT_EQ(Load({a, b, c}), LoadProblem::None);
  EXPECT_EQ(ImageBytes(), "\xA1\xA2\xC3");
  // a's record raises the length from 0 to 2, c's from 2 to 3; b repeats a
  // byte a placed. "loaded..." follows a file's successful conversion.
  const std::string expected =
      "Follow file list " + c.path + "\nFollow file list " + b.path + "\n" +
      "Attempt to read File " + a.path + "\nConverting file " + a.path +
      " to binary format...\nImage size now: 2\nFile " + a.path + ":\n\tloaded...\n" +
      "\tconverted to binary format...\n\timage size : 2\n" + "Attempt to read File " + b.path +
      "\nConverting file " + b.path + " to binary format...\nFile " + b.path + ":\n\tloaded...\n" +
      "\tconverted to binary format...\n\timage size : 2\n" + "Attempt to read File " + c.path +
      "\nConverting file " + c.path + " to binary format...\nImage size now: 3\nFile " + c.path +
      ":\n\tloaded...\n" + "\tconverted to binary format...\n\timage size : 3\n";
  EXPECT_EQ(out_, expected);
}

TEST_F(LoadFilesTest, LoadedIsNotPrintedForAFileThatFails) {
  const ScratchFile good = Hex("good.hex", HexText({DataRecord(0, {1})}));
  // The data record has no end-of-file record after it, so the file fails as cut short.
  const ScratchFile cut = Hex("cut.hex", DataRecord(4, {1}) + "\n");
  out.SetLevel(2);
  EXPECT_EQ(Load({good, cut}), LoadProblem::MissingEndRecord);
  // The good file's lines are printed in full, but the failing file prints only its error line,
  // with no "loaded...".
  EXPECT_EQ(out_, "File " + good.path +
                      ":\n\tloaded...\n\tconverted to binary format...\n"
                      "\timage size : 1\nFile " +
                      cut.path + ": no end-of-file record (file cut short?)\n");
}

// Each file's lines read "File ...:", "loaded...", then its start address:
// a start address never stands above the header of the file that gave it,
// and a file without one prints none (the earlier file's stays unprinted).
TEST_F(LoadFilesTest, StartAddressFollowsItsFilesLoadedLine) {
  // The first file sets start address 0x101, the plain file sets none, and the S-record file's S7
  // sets 0x109. Each file adds four bytes, giving image sizes 4, 8 and 12. Each start line appears
  // right after its own file's "loaded...", and the image keeps the last start address.
  const ScratchFile first =
      Hex("first.hex", HexText({DataRecord(0, {1, 2, 3, 4}), StartLinearRecord(0x101)}));
  const ScratchFile plain = Hex("plain.hex", HexText({DataRecord(4, {5, 6, 7, 8})}));
  const ScratchFile srec = Named(
      "last.srec", SRecordText({SRecord('3', 8, {9, 10, 11, 12}), SRecord('7', 0x109, {})}));
  out.SetLevel(2);
  ASSERT_EQ(Load({first, plain, srec}), LoadProblem::None);
  EXPECT_EQ(out_, "File " + first.path +
                      ":\n\tloaded...\nStart Address = 0x00000101\n"
                      "\tconverted to binary format...\n\timage size : 4\n"
                      "File " + plain.path +
                      ":\n\tloaded...\n\tconverted to binary format...\n\timage size : 8\n"
                      "File " + srec.path +
                      ":\n\tloaded...\nStart Address = 0x00000109\n"
                      "\tconverted to binary format...\n\timage size : 12\n");
  EXPECT_EQ(image_.StartAddress, 0x109U);
  // At level 1 the start addresses alone.
  image_ = Image{};
  out.SetLevel(1);
  ASSERT_EQ(Load({first, plain, srec}), LoadProblem::None);
  // Level 1 prints the start addresses alone, in file order.
  EXPECT_EQ(out_, "Start Address = 0x00000101\nStart Address = 0x00000109\n");
}

// LinearRecord(0x1A00) makes the record at 0 land at 0x1A000000, and LinearRecord(0x1B00) moves
// the next one to 0x1B000000. The image's own Offset is the first region, and the second region is
// kept in MoreRegions.
TEST_F(LoadFilesTest, BothBanksOfATwoBankPart) {
  const ScratchFile both = Hex("both.hex", HexText({LinearRecord(0x1A00), DataRecord(0, {0xA0}),
                                                    LinearRecord(0x1B00), DataRecord(0, {0xB0})}));
  ASSERT_EQ(Load({both}), LoadProblem::None);
  EXPECT_EQ(image_.Offset, 0x1A000000u);
  ASSERT_EQ(image_.MoreRegions.size(), 1u);
  EXPECT_EQ(image_.MoreRegions[0].Offset, 0x1B000000u);
  // A raw binary replaces both.
  const ScratchFile raw = Binary("fw.bin", "1");
  image_ = Image{};
  // Loading a raw binary after the two-region file clears MoreRegions.
  ASSERT_EQ(Load({both, raw}), LoadProblem::None);
  EXPECT_TRUE(image_.MoreRegions.empty());
}

TEST_F(LoadFilesTest, DefaultLevelShowsLoadingProgressOnly) {
  const ScratchFile raw = Binary("fw.bin", "\x01\x02\x03");
  ASSERT_EQ(Load({raw}), LoadProblem::None);
  // At the fixture's default level a binary file prints no "converted to binary format" line.
  EXPECT_EQ(out_, "File " + raw.path + ":\n\tloaded...\n\timage size : 3\n");
}

// The 64 bytes from HEX are replaced by the 5 binary bytes, so Bytes itself shrinks to 5. The
// Offset and StartAddress that the HEX file set survive the replacement.
TEST_F(LoadFilesTest, BinaryReplacesTheImageButKeepsItsAddresses) {
  const ScratchFile hex = Hex(
      "first.hex", HexText({LinearRecord(0x1A00), DataRecord(0, std::vector<std::uint8_t>(64, 7)),
                            StartLinearRecord(0x1A000101)}));
  const ScratchFile raw = Binary("second.bin", std::string("\x10\x20\x30\x40\x50", 5));
  ASSERT_EQ(Load({hex, raw}), LoadProblem::None);
  EXPECT_EQ(ImageBytes(), std::string("\x10\x20\x30\x40\x50", 5));
  EXPECT_EQ(image_.Bytes.size(), 5u);
  EXPECT_EQ(image_.Offset, 0x1A000000u);
  EXPECT_EQ(image_.StartAddress, 0x1A000101u);
}

TEST_F(LoadFilesTest, HexAfterBinaryWritesIntoTheBinaryImage) {
  const ScratchFile raw = Binary("boot.bin", "abcdefgh");
  const ScratchFile hex =
      Hex("patch.hex", HexText({DataRecord(6, {'X', 'Y', 'Z'}), DataRecord(12, {'!'})}));
  ASSERT_EQ(Load({raw, hex}), LoadProblem::None);
  // Worked trace: the binary fills 0..7 with "abcdefgh". X, Y and Z at 6..8 overwrite g and h and
  // add one byte. "!" at 12 leaves 9..11 as the FF gap fill, so the image is 13 bytes long.
  // Overwriting binary bytes is not refused as overlapping data.
  EXPECT_EQ(ImageBytes(), std::string("abcdefXYZ\xFF\xFF\xFF!"));
}

TEST_F(LoadFilesTest, TheFormatFollowsTheOptionNotTheName) {
  const std::string text = HexText({DataRecord(0, {1})});
  // A file given as binary is copied byte for byte, even when its text is valid HEX.
  const ScratchFile raw = Binary("looks-like.hex", text);
  ASSERT_EQ(Load({raw}), LoadProblem::None);
  EXPECT_EQ(ImageBytes(), text);
}

TEST_F(LoadFilesTest, EmptyFiles) {
  const ScratchFile raw = Binary("fw.bin", "1234");
  const ScratchFile end_only_hex = Hex("end-only.hex", ":00000001FF\n");
  // A HEX file holding only its end record adds nothing and leaves the binary's bytes as they
  // were.
  ASSERT_EQ(Load({raw, end_only_hex}), LoadProblem::None);
  EXPECT_EQ(ImageBytes(), "1234");

  // An empty HEX text lacks its end-of-file record: a file cut short.
  image_ = Image{};
  const ScratchFile empty_hex = Hex("empty.hex", "");
  EXPECT_EQ(Load({raw, empty_hex}), LoadProblem::MissingEndRecord);

  image_ = Image{};
  // An empty binary still replaces the image, leaving Length 0.
  const ScratchFile empty_bin = Binary("empty.bin", "");
  ASSERT_EQ(Load({raw, empty_bin}), LoadProblem::None);
  EXPECT_EQ(image_.Length, 0u);
}

TEST_F(LoadFilesTest, NoFileListIsRefusedCleanly) {
  EXPECT_EQ(Load({}), LoadProblem::NoInputFile);
  EXPECT_EQ(out_, "No input file given: name the image to download on the command line.\n");
}

TEST_F(LoadFilesTest, FailuresStopTheLoadWithTheirResultAndReport) {
  struct Row {
    const char* name;
    std::function<std::vector<ScratchFile>(LoadFilesTest&)> files;
    LoadProblem problem;
    std::function<std::string(const std::vector<ScratchFile>&)> report;
  };
  // Each row builds its files through the fixture, so the expected report is built from the real
  // scratch paths.
  const Row kRows[] = {
      {"missing file, then another",
       [](LoadFilesTest& t) {
         // absent.hex is never written. The empty never.hex would fail on its own, but the report
         // names only the first file, which shows the load stops at its first failure.
         return std::vector<ScratchFile>{{(t.scratch_.Path() / "absent.hex").string(), FileFormat::Hex},
                                       t.Hex("never.hex", "")};
       },
       LoadProblem::CannotOpen,
       [](const auto& f) {
         return "Can't open file " + f[0].path + "\n" + f[0].path + ": No such file or directory\n";
       }},
      {"directory",
       [](LoadFilesTest& t) {
         // The scratch directory itself is given as a binary file and is refused as a read error.
         return std::vector<ScratchFile>{{t.scratch_.Path().string(), FileFormat::Binary}};
       },
       LoadProblem::ReadError,
       [](const auto& f) { return "Can't read file " + f[0].path + ": Is a directory\n"; }},
      {"third region across files",
       [](LoadFilesTest& t) {
         // The three linear bases give regions 0x1A000000, 0x1B000000 and 0x10000000. The third
         // region is refused even though each file alone holds one region.
         return std::vector<ScratchFile>{
             t.Hex("bank-a.hex", HexText({LinearRecord(0x1A00), DataRecord(0, {1})})),
             t.Hex("bank-b.hex", HexText({LinearRecord(0x1B00), DataRecord(0, {2})})),
             t.Hex("ram.hex", HexText({LinearRecord(0x1000), DataRecord(0, {3})}))};
       },
       LoadProblem::RegionChange,
       [](const auto& f) {
         return "File " + f[2].path +
                ", line 2: data record at address 0x10000000 lies in a third 4 MiB region; the "
                "image holds data at 0x1A000000 and 0x1B000000 already (two regions at most, one "
                "per flash bank)\n";
       }},
      {"overlap with other data across files",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{
             t.Hex("a.hex", HexText({LinearRecord(0x1A00), DataRecord(0x10, {1, 2})})),
             t.Named("b.srec", SRecordText({SRecord('0', 0, {}), SRecord('3', 0x1A000011, {4}),
                                            SRecord('7', 0, {})}))};
       },
       LoadProblem::OverlappingData,
       [](const auto& f) {
         return "File " + f[1].path + ", line 2: data record puts 0x04 at 0x1A000011, where file " +
                f[0].path + ", line 2 put 0x02\n";
       }},
      {"data below the image start",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Hex("a.hex", HexText({LinearRecord(0x1A00)})),
                                         t.Hex("b.hex", "\n" + HexText({DataRecord(0x100, {2})}))};
       },
       LoadProblem::DataBelowImage,
       [](const auto& f) {
         return "File " + f[1].path +
                ", line 2: data record at address 0x00000100 lies below the image start "
                "0x1A000000\n";
       }},
      {"address record without value",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Hex("e.hex", HexText({HexRecord(0x04, 0, {})}))};
       },
       LoadProblem::WrongRecordLength,
       [](const auto& f) {
         return "File " + f[0].path +
                ", line 1: record type 04 holds 0 data bytes, it must hold 2\n";
       }},
      {"start record of two bytes",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{
             t.Hex("s.hex", DataRecord(0, {1}) + "\n" + HexRecord(0x05, 0, {0, 1}) + "\n")};
       },
       LoadProblem::WrongRecordLength,
       [](const auto& f) {
         return "File " + f[0].path +
                ", line 2: record type 05 holds 2 data bytes, it must hold 4\n";
       }},
      {"S-record termination with data",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{
             t.Named("s9.srec", SRecordText({SRecord('1', 0, {1}), SRecord('9', 0, {7})}))};
       },
       LoadProblem::WrongRecordLength,
       [](const auto& f) {
         return "File " + f[0].path +
                ", line 2: S9 record holds 1 bytes behind its address, it must hold none\n";
       }},
      {"space where a record starts",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Hex("space.hex", " :00000001FF\n")};
       },
       LoadProblem::MissingRecordStart,
       [](const auto& f) {
         return "Missing start of record (':') wrong byte \\x20 / 20 (file " + f[0].path +
                ", line 1)\n";
       }},
      {"raw binary named .bin given as HEX",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Hex("fw.BIN", std::string("\x01\x02", 2))};
       },
       LoadProblem::MissingRecordStart,
       [](const auto& f) {
         return "Missing start of record (':') wrong byte \\x01 / 01 (file " + f[0].path +
                ", line 1)\n(a raw binary file? name it after -bin)\n";
       }},
      {"ELF file given as HEX",
       [](LoadFilesTest& t) {
         // The literal is split because a hex escape takes every following hex digit, so "\x7FELF"
         // would read the E as part of the escape.
         return std::vector<ScratchFile>{t.Hex("fw.elf", "\x7F" "ELF\x01\x01")};
       },
       LoadProblem::MissingRecordStart,
       [](const auto& f) {
         return "File " + f[0].path +
                " is an ELF file, not Intel HEX: leave out -hex, korvane reads ELF files by their "
                "content\n";
       }},
      {"S-record file given as HEX",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{
             t.Hex("fw.srec", SRecordText({SRecord('1', 0, {1}), SRecord('9', 0, {})}))};
       },
       LoadProblem::MissingRecordStart,
       [](const auto& f) {
         return "File " + f[0].path +
                " looks like an S-record file, not Intel HEX: leave out -hex, korvane reads "
                "S-record files by their content\n";
       }},
      {"HEX checksum",
       [](LoadFilesTest& t) {
         // Worked: the bytes 01, 00, 00, 00 and 42 sum to 0x43, whose two's complement is BD, but
         // the record carries FF.
         return std::vector<ScratchFile>{t.Hex("sum.hex", "\n:0100000042FF\n")};
       },
       LoadProblem::ChecksumMismatch,
       [](const auto& f) {
         return "File " + f[0].path + ", line 2: record checksum is FF, its bytes give BD\n";
       }},
      {"HEX without its end record",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Hex("cut.hex", DataRecord(0, {1}) + "\n")};
       },
       LoadProblem::MissingEndRecord,
       [](const auto& f) {
         return "File " + f[0].path + ": no end-of-file record (file cut short?)\n";
       }},
      {"S-record text with a line of something else",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Named("x.srec", SRecord('1', 0, {1}) + "\nX\n")};
       },
       LoadProblem::MissingRecordStart,
       [](const auto& f) {
         return "Missing start of record ('S') wrong byte X / 58 (file " + f[0].path +
                ", line 2)\n";
       }},
      {"S-record digit wrong",
       [](LoadFilesTest& t) {
         // The G stands where a hex digit of the address is expected; 0x47 is its code.
         return std::vector<ScratchFile>{t.Named("g.srec", "S1050000G10000\n")};
       },
       LoadProblem::WrongHexDigit,
       [](const auto& f) { return "Wrong Hex-Nibble G (47) (file " + f[0].path + ", line 1)\n"; }},
      {"S-record type reserved",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Named("s4.srec", SRecordText({SRecord('4', 0, {})}))};
       },
       LoadProblem::UnknownRecordType,
       [](const auto& f) { return "File " + f[0].path + ", line 1: unknown record type S4\n"; }},
      {"S-record type a control byte",
       [](LoadFilesTest& t) { return std::vector<ScratchFile>{t.Named("esc.srec", "S\x1b\n")}; },
       LoadProblem::UnknownRecordType,
       [](const auto& f) {
         return "File " + f[0].path + ", line 1: unknown record type S\\x1b\n";
       }},
      {"S-record count too small",
       [](LoadFilesTest& t) {
         // The count 03 is below the four address bytes plus the checksum that an S3 record needs.
         return std::vector<ScratchFile>{t.Named("short.srec", "S30300FC\n")};
       },
       LoadProblem::CountTooSmall,
       [](const auto& f) {
         return "File " + f[0].path + ", line 1: S3 record too short for its address and checksum\n";
       }},
      {"S-record cut short",
       [](LoadFilesTest& t) { return std::vector<ScratchFile>{t.Named("cut.srec", "\nS1050000")}; },
       LoadProblem::TruncatedRecord,
       [](const auto& f) {
         return "File " + f[0].path + ", line 2: record cut short by the end of the file\n";
       }},
      {"S-record checksum",
       [](LoadFilesTest& t) {
         // Worked: 04, 00, 00 and 01 sum to 05, whose ones' complement is FA, but the record
         // carries 0A.
         return std::vector<ScratchFile>{t.Named("sum.srec", "S1040000010A\n")};
       },
       LoadProblem::ChecksumMismatch,
       [](const auto& f) {
         return "File " + f[0].path + ", line 1: record checksum is 0A, its bytes give FA\n";
       }},
      {"S-record count of data records",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Named(
             "n.srec", SRecordText({SRecord('1', 0, {1}), SRecord('5', 2, {}), SRecord('9', 0, {})}))};
       },
       LoadProblem::RecordCountMismatch,
       [](const auto& f) {
         return "File " + f[0].path + ", line 2: S5 record counts 2 data records, 1 come before it\n";
       }},
      {"S-record data beyond the region",
       [](LoadFilesTest& t) {
         // Two bytes at 0x1A3FFFFF end at 0x1A400000, one past the 4 MiB (0x400000) region that
         // starts at 0x1A000000.
         return std::vector<ScratchFile>{t.Named(
             "beyond.srec", SRecordText({SRecord('3', 0x1A3FFFFF, {1, 2}), SRecord('7', 0, {})}))};
       },
       LoadProblem::DataBeyondRegion,
       [](const auto& f) {
         return "File " + f[0].path +
                ", line 1: data record at address 0x1A3FFFFF reaches beyond the 4 MiB region "
                "that starts at 0x1A000000\n";
       }},
      {"S-record without its termination",
       [](LoadFilesTest& t) {
         return std::vector<ScratchFile>{t.Named("cut.srec", SRecordText({SRecord('1', 0, {1})}))};
       },
       LoadProblem::MissingEndRecord,
       [](const auto& f) {
         return "File " + f[0].path + ": no termination record S7, S8 or S9 (file cut short?)\n";
       }},
      {"a device named as a file",
       [](LoadFilesTest&) {
         return std::vector<ScratchFile>{{"/dev/null", FileFormat::ByContent}};
       },
       LoadProblem::NotAFile,
       [](const auto&) {
         return std::string(
             "Can't read file /dev/null: it is a device, not an image file (the serial port goes "
             "after the files)\n");
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Image and level are reset for every row, so no row sees the bytes or regions of an earlier
    // one.
    image_ = Image{};
    out.SetLevel(1);
    const std::vector<ScratchFile> files = row.files(*this);
    EXPECT_EQ(Load(files), row.problem);
    EXPECT_EQ(out_, row.report(files));
  }
  for (const testing::LoadFailureCase& row : testing::LoadFailureCases()) {
    SCOPED_TRACE(row.name);
    image_ = Image{};
    out.SetLevel(1);
    // A shared case without contents is named through scratch_.File instead of being written with
    // Named.
    const ScratchFile file = row.contents ? Named(row.file_name, *row.contents)
                                          : ScratchFile{scratch_.File(row.file_name),
                                                        FileFormat::ByContent};
    EXPECT_EQ(Load({file}), row.problem);
    EXPECT_EQ(out_, row.ReportFor(file.path));
  }
}

TEST_F(LoadFilesTest, MalformedHexTextIsRefused) {
  // Level 0 prints no report, so only the problem is compared.
  out.SetLevel(0);
  const std::pair<const char*, LoadProblem> kTexts[] = {
      {"x", LoadProblem::MissingRecordStart},
      {" :00000001FF\n", LoadProblem::MissingRecordStart},
      {":0100000G00\n", LoadProblem::WrongHexDigit},
      {"\x7F"
       "ELF\x02",
       LoadProblem::MissingRecordStart},
  };
  for (const auto& [text, problem] : kTexts) {
    // PrintToString makes the trace show control bytes in the text readably.
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    const ScratchFile bad = Hex("bad.hex", text);
    EXPECT_EQ(Load({bad}), problem);
  }
}

// Images written by tools that share no code with korvane, from random bytes.
class IndependentToolTest : public LoadFilesTest {
 protected:
  void SetUp() override {
    LoadFilesTest::SetUp();
    out.SetLevel(0);
    std::mt19937_64 random(testing::TestSeed());
    // Beyond 64 KiB, so the tools need address records between the data.
    bytes_.resize(70000 + random() % 4096);
    for (char& byte : bytes_) byte = static_cast<char>(random());
    raw_path_ = scratch_.Write("random.bin", bytes_);
  }

  // Runs a tool; skips the test when it is not installed.
  bool Tool(const std::string& program, std::vector<std::string> arguments) {
    // The program name goes first, as the argument vector's first entry.
    arguments.insert(arguments.begin(), program);
    const testing::ChildResult run = testing::RunProgram(arguments);
    // A tool that cannot be started returns false, and the caller skips the test. A tool that
    // starts but fails is recorded as a failure, yet returns true, so the test still goes on.
    if (!run.Started) return false;
    EXPECT_TRUE(run.Exited && run.ExitStatus == 0) << program << ": " << run.Stderr;
    return true;
  }

  std::string bytes_;
  std::string raw_path_;
};

TEST_F(IndependentToolTest, ObjcopyLinearRecordsAtTheLpc43xxFlashBase) {
  // Failures carry the ReplayHint text because bytes_ depend on the seed.
  SCOPED_TRACE(testing::ReplayHint());
  const std::string hex = (scratch_.Path() / "objcopy.hex").string();
  if (!Tool("objcopy",
            {"-I", "binary", "-O", "ihex", "--change-addresses", "0x1A000000", raw_path_, hex})) {
    GTEST_SKIP() << "objcopy (binutils) is not installed";
  }
  ASSERT_EQ(Load({{hex, FileFormat::Hex}}), LoadProblem::None);
  EXPECT_EQ(image_.Offset, 0x1A000000u);
  EXPECT_EQ(image_.Length, bytes_.size());
  EXPECT_TRUE(ImageBytes() == bytes_);
}

TEST_F(IndependentToolTest, SrecCatLinearRecordsWithCrLfAndStartAddress) {
  SCOPED_TRACE(testing::ReplayHint());
  const std::string hex = (scratch_.Path() / "srec.hex").string();
  if (!Tool("srec_cat", {raw_path_, "-binary", "-offset", "0x10000100",
                         "-execution-start-address=0x10000101", "-o", hex, "-intel", "-crlf"})) {
    GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
  }
  ASSERT_EQ(Load({{hex, FileFormat::Hex}}), LoadProblem::None);
  // The data start at 0x10000100, but the image's Offset is 0x10000000. The image is therefore
  // 0x100 bytes longer than the data, and those leading bytes read FF.
  EXPECT_EQ(image_.Offset, 0x10000000u);
  EXPECT_EQ(image_.StartAddress, 0x10000101u);
  ASSERT_EQ(image_.Length, bytes_.size() + 0x100);
  EXPECT_EQ(ImageBytes().substr(0, 0x100), std::string(0x100, '\xFF'));
  EXPECT_TRUE(ImageBytes().substr(0x100) == bytes_);
}

TEST_F(IndependentToolTest, SrecCatMotorolaWithoutStartAddress) {
  // srec_cat ends such a file with an S5 count record and writes no S9.
  SCOPED_TRACE(testing::ReplayHint());
  const std::string srec = (scratch_.Path() / "out.srec").string();
  if (!Tool("srec_cat", {raw_path_, "-binary", "-o", srec, "-motorola"})) {
    GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
  }
  // On failure, the captured report is streamed with the message.
  ASSERT_EQ(Load({{srec, FileFormat::ByContent}}), LoadProblem::None) << out_;
  EXPECT_EQ(image_.Offset, 0u);
  EXPECT_EQ(image_.StartAddress, 0u);
  EXPECT_TRUE(ImageBytes() == bytes_);
}

// With "-address-length=3" the tool writes segment records, and the data placed at 0x2000 gives an
// image at Offset 0 that is 0x2000 bytes longer than the data.
TEST_F(IndependentToolTest, SrecCatSegmentRecords) {
  SCOPED_TRACE(testing::ReplayHint());
  const std::string hex = (scratch_.Path() / "segments.hex").string();
  if (!Tool("srec_cat", {raw_path_, "-binary", "-offset", "0x2000", "-o", hex, "-intel",
                         "-address-length=3"})) {
    GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
  }
  ASSERT_EQ(Load({{hex, FileFormat::Hex}}), LoadProblem::None);
  EXPECT_EQ(image_.Offset, 0u);
  ASSERT_EQ(image_.Length, bytes_.size() + 0x2000);
  // Only the bytes from 0x2000 on are compared; the leading gap is not checked.
  EXPECT_TRUE(ImageBytes().substr(0x2000) == bytes_);
}

}  // namespace
}  // namespace korvane
