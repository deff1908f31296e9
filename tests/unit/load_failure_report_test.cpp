// The load-failure messages no test file can provoke: the image cannot be
// enlarged only when memory runs out. The messages of every other refusal
// are pinned with the files that cause them (load_files_test.cpp,
// elf_image_test.cpp).
#include "image/load_failure_report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/debug_output.h"

namespace korvane {
namespace {

TEST(LoadFailureReport, NoMemoryNamesTheLineOrTheFile) {
  korvane::Output out;
  struct Row {
    const char* name;
    const char* file;
    InputFormat format;
    const char* expected;
  };
  const Row kRows[] = {
      {"Intel HEX", "fw.hex", InputFormat::IntelHex,
       "File fw.hex, line 2: not enough memory to enlarge the image to 8192 bytes\n"},
      {"S-record", "fw.srec", InputFormat::Srecord,
       "File fw.srec, line 2: not enough memory to enlarge the image to 8192 bytes\n"},
      {"ELF", "fw.elf", InputFormat::Elf,
       "File fw.elf: not enough memory to enlarge the image to 8192 bytes\n"},
  };
  const ScopedDebugLevel level(out, 1);
  constexpr std::string_view kContents = "first line\nsecond line\n";
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    LoadFailure failure;
    failure.Problem = LoadProblem::NoMemory;
    failure.Format = row.format;
    failure.Position = kContents.find("second");
    failure.Segment = 1;
    failure.Address = 8192;
    ::testing::internal::CaptureStdout();
    ReportLoadFailure(out, row.file, kContents, failure, Image{});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.expected);
  }
}

}  // namespace
}  // namespace korvane
