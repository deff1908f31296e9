/*
 * Builds the simulated target from the options. Without an LPC part it is an ADuC70xx loader; with
 * one it is an LPC boot ROM that also gets the options' code read protection,
 * undocumented-behaviour setting and echo timing.
 */
#include "sim/target_factory.h"

#include <utility>

#include "sim/aduc_loader.h"
#include "sim/lpc_boot_rom.h"

namespace korvane::sim {

std::unique_ptr<Target> MakeTarget(const SimOptions& options, Transcript& transcript,
                                   AnswerSink& sink, std::function<std::uint32_t()> line_baud) {
  // The ADuC70xx loader is built from the product name, faults, transcript and sink only; it takes
  // no echo timing or code read protection.
  if (!options.lpc_part) {
    auto loader =
        std::make_unique<AducLoader>(options.aduc_product, options.faults, transcript, sink);
    // An empty line_baud is skipped, so the target is only ever handed a callable function.
    if (line_baud) loader->SetLineBaud(std::move(line_baud));
    return loader;
  }
  auto rom = std::make_unique<LpcBootRom>(*options.lpc_part, options.faults, transcript, sink,
                                          options.crp);
  rom->SetUndocumentedBehaviour(options.undocumented);
  if (line_baud) rom->SetLineBaud(std::move(line_baud));
  // On a one-wire line the ROM cannot talk while the host is sending.
  if (options.line.half_duplex || options.echo_at_line_end) {
    rom->SetEchoTiming(EchoTiming::kAtLineEnd);
  }
  return rom;
}

}  // namespace korvane::sim
