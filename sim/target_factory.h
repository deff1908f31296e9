// The simulated target korvane-sim's options describe, built without the
// pseudo-terminal around it: the simulator puts it behind its line model,
// tests drive it in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/sim_options.h"
#include "sim/target.h"
#include "sim/transcript.h"

namespace korvane::sim {

// The LPC boot ROM or ADuC70xx loader of `options` (part, faults, code read
// protection, echo timing), answering into `sink`. The target keeps
// references to `options.faults`, `transcript` and `sink`. `line_baud`, when
// given, tells an ADuC70xx loader the host's line rate, for parts whose
// autobaud has a limit.
[[nodiscard]] std::unique_ptr<Target> MakeTarget(
    const SimOptions& options, Transcript& transcript, AnswerSink& sink,
    std::function<std::uint32_t()> line_baud = {});

}  // namespace korvane::sim
