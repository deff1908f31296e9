// Input files korvane refuses to load, named on the command line without
// -hex or -bin (read by their contents), each with the problem it is refused
// for and the report it gets. The loader is tested with them file by file
// (unit/load_files_test.cpp), the built korvane as its users run it
// (e2e/korvane_binary_test.cpp): both levels read this one table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/load_failure.h"
#include "tests/support/hex_records.h"

namespace korvane::testing {

struct LoadFailureCase {
  const char* name;
  const char* file_name;
  std::optional<std::string> contents;  // nothing: the file is not there
  LoadProblem problem;
  std::string report;  // what korvane says, every %s the file's path

  [[nodiscard]] std::string ReportFor(const std::string& path) const {
    std::string text = report;
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
      text.replace(at, 2, path);
      at += path.size();
    }
    return text;
  }
};

inline std::vector<LoadFailureCase> LoadFailureCases() {
  return {
      {"missing file", "absent.hex", std::nullopt, LoadProblem::CannotOpen,
       "Can't open file %s\n%s: No such file or directory\n"},
      {"unknown record type", "t6.hex", HexText({HexRecord(0x06, 0, {1})}),
       LoadProblem::UnknownRecordType,
       "File %s, line 1: unknown record type 06 (Intel HEX has types 00 to 05)\n"},
      {"third region within a file", "banks.hex",
       HexText({LinearRecord(0x1A00), DataRecord(0, {1}), LinearRecord(0x1B00), DataRecord(0, {2}),
                LinearRecord(0x1C00), DataRecord(0, {3})}),
       LoadProblem::RegionChange,
       "File %s, line 6: data record at address 0x1C000000 lies in a third 4 MiB region; the "
       "image holds data at 0x1A000000 and 0x1B000000 already (two regions at most, one per "
       "flash bank)\n"},
      {"overlap with other data within a file", "twice.hex",
       HexText({DataRecord(0, {1, 2}), DataRecord(0, {1}), DataRecord(1, {3})}),
       LoadProblem::OverlappingData,
       "File %s, line 3: data record puts 0x03 at 0x00000001, where line 1 put 0x02\n"},
      {"huge address", "far.hex", HexText({LinearRecord(0xFFFF), DataRecord(0xFFFF, {1, 2})}),
       LoadProblem::DataBeyondRegion,
       "File %s, line 2: data record at address 0xFFFFFFFF reaches beyond the 4 MiB region that "
       "starts at 0xFFC00000\n"},
      {"record cut short", "cut.hex", DataRecord(0, {1}) + "\n:1000000001",
       LoadProblem::TruncatedRecord, "File %s, line 2: record cut short by the end of the file\n"},
      {"address record of one byte", "one.hex", ":010000041AE1\n:00000001FF\n",
       LoadProblem::WrongRecordLength,
       "File %s, line 1: record type 04 holds 1 data bytes, it must hold 2\n"},
      {"HEX digit wrong", "g.hex", ":0100000G00\n", LoadProblem::WrongHexDigit,
       "Wrong Hex-Nibble G (47) (file %s, line 1)\n"},
  };
}

}  // namespace korvane::testing
