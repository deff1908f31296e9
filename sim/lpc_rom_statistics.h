// What an LPC boot ROM session did, counted for the summary lines korvane-sim
// prints when the host closes the line, and for tests that ask the model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/transcript.h"

namespace korvane::sim {

struct LpcRomStatistics {
  std::uint32_t commands = 0;
  std::uint32_t refused = 0;
  std::uint32_t sectors_erased = 0;
  std::uint32_t writes = 0;
  std::uint64_t bytes_written = 0;
  std::uint32_t data_lines = 0;      // UU data lines taken, sent again ones included
  std::uint32_t checksum_lines = 0;  // block checksums taken, refused ones included
  std::uint32_t copies = 0;
  std::uint64_t bytes_copied = 0;
  std::uint32_t compares = 0;
  std::uint32_t compare_failures = 0;
  std::uint32_t resends = 0;
  std::uint32_t violations = 0;
  bool synchronised = false;
  std::string crystal;
  std::optional<std::string> go;  // the fields of the accepted go command
};

// Something a real chip would punish silently: counted, and kept in the
// transcript.
void RecordViolation(LpcRomStatistics& statistics, Transcript& transcript,
                     const std::string& what);

// The lines for standard error at the end of session `session` of the part
// called `name`; `user_code_valid` is the state the flash is left in.
[[nodiscard]] std::vector<std::string> SummaryLines(const LpcRomStatistics& statistics,
                                                    std::uint32_t session,
                                                    const std::string& name,
                                                    bool user_code_valid);

}  // namespace korvane::sim
