// A line a plan prints before anything is sent: a warning, a trace, or why
// the plan refuses the operation.
#pragma once

#include <span>
#include <string>

#include "base/debug_output.h"

namespace korvane {

// A line the run prints at `Level` before it acts on the plan (a warning, a
// trace of the checksum patch, or why the plan refuses the download).
struct PlanNote {
  int Level = 1;
  std::string Text;
  friend bool operator==(const PlanNote&, const PlanNote&) = default;
};

// Prints the plan's notes (its warnings, or why it refuses the operation).
void PrintPlanNotes(Output& out, std::span<const PlanNote> notes);

}  // namespace korvane
