// Terminal mode and the console keyboard.
#pragma once

#include "front/isp_context.h"

namespace korvane {

// Joins console and port until Escape; returns at once unless "-term" or
// "-termonly" was given.
void Terminal(IspContext& context);

void PrepareKeyboardTtySettings();
void ResetKeyboardTtySettings();
int kbhit();
int getch();

}  // namespace korvane
