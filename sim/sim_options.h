// The command line of korvane-sim.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/option_checks.h"
#include "sim/lpc_boot_rom.h"
#include "sim/part_catalog.h"
#include "sim/receive_fifo.h"
#include "sim/undocumented_behaviour.h"
#include "sim/wire.h"

namespace korvane::sim {

struct SimOptions {
  // Exactly one of the two is the simulated target.
  std::optional<LpcPart> lpc_part;
  std::string aduc_product;

  std::string link;
  std::string flash_in;
  std::string flash_out;
  std::string transcript;
  std::string expect;
  bool once = false;
  std::optional<double> time_limit_seconds;
  LineSettings line;
  // The LPC boot ROM's receive FIFO and line processing time.
  FifoSettings fifo;
  FaultPlan faults;
  std::optional<Crp> crp;
  // The LPC boot ROM's answers where the manuals are silent.
  UndocumentedBehaviour undocumented;
  // The LPC boot ROM echoes a line at its end (as on a half-duplex line).
  bool echo_at_line_end = false;
  bool quiet = false;
  bool record_host = false;  // every host byte into the transcript
  // The host's sending is never paused by XOFF, whatever it asked for (a
  // bridge or driver that ignores flow control).
  bool host_ignores_xoff = false;
  bool list_parts = false;
  bool help = false;
  bool version = false;
  // Every option in command-line order, as written.
  std::vector<GivenOption> given;
};

// Parses the arguments after the program name. On failure returns nothing
// and puts the reason into `error` (one line, naming the option): a malformed
// or unknown option, an unknown part, or a fault that the simulated target
// cannot show (see sim/option_checks.h).
[[nodiscard]] std::optional<SimOptions> ParseSimOptions(std::span<const std::string> arguments,
                                                        std::string& error);

[[nodiscard]] std::string SimUsage();

}  // namespace korvane::sim
