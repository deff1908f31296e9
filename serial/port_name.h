// The port name as given on the command line, checked before anything is
// opened.
#pragma once

#include "base/debug_output.h"

namespace korvane {

// A network address must be well formed, and a raw TCP port has no modem
// lines for "-control" (`modem_lines`). Says what is wrong and returns
// false.
[[nodiscard]] bool CheckPortName(Output& out, const char* name, bool modem_lines);

}  // namespace korvane
