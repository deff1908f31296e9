/*
 * Prints each plan note in order, at the note's own output level.
 */
#include "base/plan_note.h"

#include "base/debug_output.h"

namespace korvane {

void PrintPlanNotes(Output& out, std::span<const PlanNote> notes) {
  for (const PlanNote& note : notes) {
    out.Printf(note.Level, "%s", note.Text.c_str());
  }
}

}  // namespace korvane
