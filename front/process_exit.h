// The one way the process ends early.
#pragma once

namespace korvane {

// Flushes standard output and standard error, then ends the process with
// `status`. Destructors of locals do not run: callers restore what must be
// restored first.
[[noreturn]] void ExitProcess(int status);

}  // namespace korvane
