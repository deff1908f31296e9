// korvane-sim: simulated LPC and ADuC70xx serial boot loaders on a
// pseudo-terminal, for trying korvane without hardware and for testing it.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/exit_status.h"
#include "sim/aduc_parts.h"
#include "sim/part_catalog.h"
#include "sim/sim_options.h"
#include "sim/simulator.h"

// Does one thing per run, in this order of checks: reports a bad command line, prints the version,
// prints the usage, lists the parts, or else runs a session. A version request therefore outranks
// a help request.
int main(int argc, char** argv) {
  using namespace korvane::sim;
  // argv[0] is the program's own name, so only the words after it are parsed; with no arguments
  // the vector is empty.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  std::optional<SimOptions> options = ParseSimOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "korvane-sim: %s; try korvane-sim --help\n",
                 error.c_str());
    return kSimExitSetup;
  }
  if (options->version) {
    std::printf("korvane-sim %s\n", KORVANE_SIM_VERSION_TEXT);
    return kSimExitOk;
  }
  if (options->help) {
    std::printf("%s", SimUsage().c_str());
    return 0;
  }
  if (options->list_parts) {
    // LPC rows show the ID word as eight hex digits and, for two-word parts only, the second word
    // as two, as in 0xF00BDB3F/0x80 for LPC1812.
    for (const LpcPart& part : AllLpcParts()) {
      std::printf("%-34s 0x%08X", DisplayName(part).c_str(), part.id);
      if (part.two_words) std::printf("/0x%02X", part.id2);
      std::printf(" %5u KiB flash %4u KiB RAM %s\n", part.flash_kib, part.ram_kib,
                  std::string(TraitsOf(part.family).name).c_str());
    }
    // ADuC70xx rows leave the ten-wide ID column blank so the size column lines up with the LPC
    // rows; a max_baud of 0 adds no baud limit.
    for (const AducPart& part : AllAducParts()) {
      std::printf("%-34s %-10s %5u KiB flash %s\n", std::string(part.name).c_str(), "",
                  part.flash_kib,
                  part.max_baud != 0
                      ? ("ADuC70xx, loader at most " + std::to_string(part.max_baud) + " baud").c_str()
                      : "ADuC70xx");
    }
    return 0;
  }
  // The options are moved into the simulator, and whatever Run returns becomes the exit status.
  return Simulator(std::move(*options)).Run();
}
