#include "base/plan_note.h"

#include "base/debug_output.h"

namespace korvane {

void PrintPlanNotes(std::span<const PlanNote> notes) {
  for (const PlanNote& note : notes) {
    DebugPrintf(note.Level, "%s", note.Text.c_str());
  }
}

}  // namespace korvane
