// Faults that the simulated target cannot show. A fault that can never take
// effect would leave a test believing it exercised something it did not, so
// the command line refuses it instead: options of the other family, LPC
// command letters the boot ROM does not know, answer tags no answer carries.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/part_catalog.h"

namespace korvane::sim {

// One option as it was written (name without the value, value without the
// "="), for messages that name what was refused.
struct GivenOption {
  std::string name;
  std::string value;
};

// The first of the `given` options whose fault does not apply to the
// simulated target (`lpc_part`, or an ADuC70xx when there is none), as a
// one-line reason naming it; nothing when all apply.
[[nodiscard]] std::optional<std::string> FaultThatDoesNotApply(
    const std::optional<LpcPart>& lpc_part, std::span<const GivenOption> given);

// True when an answer of the family's loader carries `tag` (the TAG of
// --high-bytes; "*" stands for every answer).
[[nodiscard]] bool IsAnswerTag(bool lpc, std::string_view tag);

// Every tag IsAnswerTag accepts for the family, "*" aside.
[[nodiscard]] std::vector<std::string> AnswerTagsOf(bool lpc);

}  // namespace korvane::sim
