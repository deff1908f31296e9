#include "front/command_line.h"

#include "front/stage_unavailable.h"

namespace korvane {

int KorvaneMain(int, char*[]) { StageUnavailable("The command line"); }

}  // namespace korvane
