#include "serial/terminal.h"

#include "front/stage_unavailable.h"

namespace korvane {

void Terminal(IspContext&) { StageUnavailable("Terminal"); }
void PrepareKeyboardTtySettings() { StageUnavailable("PrepareKeyboardTtySettings"); }
void ResetKeyboardTtySettings() { StageUnavailable("ResetKeyboardTtySettings"); }
int kbhit() { StageUnavailable("kbhit"); }
int getch() { StageUnavailable("getch"); }

}  // namespace korvane
