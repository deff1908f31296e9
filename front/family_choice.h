// The family of target a run talks to, chosen once from the command line.
#pragma once

#include "base/run_options.h"
#include "front/family.h"

namespace korvane {

// The family the command line chose.
const Family& FamilyOf(TargetFamily family);

}  // namespace korvane
