/*
 * Counts rule violations into the session statistics and turns those statistics into the lines of
 * a session summary. Each RecordViolation call both bumps the counter and logs its text under
 * "violation" in the transcript.
 */
#include "sim/lpc_rom_statistics.h"

namespace korvane::sim {

void RecordViolation(LpcRomStatistics& statistics, Transcript& transcript,
                     const std::string& what) {
  ++statistics.violations;
  transcript.Record("violation", what);
}

std::vector<std::string> SummaryLines(const LpcRomStatistics& statistics, std::uint32_t session,
                                      const std::string& name, bool user_code_valid) {
  const LpcRomStatistics& s = statistics;
  std::vector<std::string> summary;
  // The first line reads like "session 2 as NAME: synchronised, crystal 12000 kHz, 14 commands (1
  // refused)"; the crystal text is printed as stored.
  summary.push_back("session " + std::to_string(session) + " as " + name + ": " +
                    (s.synchronised ? "synchronised, crystal " + s.crystal + " kHz"
                                    : std::string("never synchronised")) +
                    ", " + std::to_string(s.commands) + " commands (" +
                    std::to_string(s.refused) + " refused)");
  summary.push_back("  " + std::to_string(s.sectors_erased) + " sectors erased, " +
                    std::to_string(s.writes) + " writes to RAM (" +
                    std::to_string(s.bytes_written) + " bytes, " + std::to_string(s.resends) +
                    " resends), " + std::to_string(s.copies) + " copies to flash (" +
                    std::to_string(s.bytes_copied) + " bytes), " +
                    std::to_string(s.compares) + " compares (" +
                    std::to_string(s.compare_failures) + " failed)");
  summary.push_back(std::string("  user code ") + (user_code_valid ? "valid" : "NOT valid") +
                    "; " + (s.go ? "started: G " + *s.go : std::string("not started")));
  // The fourth line appears only when a violation was recorded, so a session without one sums up
  // in three lines.
  if (s.violations != 0) {
    summary.push_back("  " + std::to_string(s.violations) +
                      " violations of the boot ROM's rules (see transcript)");
  }
  return summary;
}

}  // namespace korvane::sim
