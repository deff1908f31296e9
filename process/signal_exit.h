// How the program ends after a signal whose handler put the console, the
// port or the files back (process/settings_restore.h): with the status a
// shell gives a process the signal ended, 128 + its number.
#pragma once

namespace korvane {

// Ends the process with kExitSignalBase + `signal_number` at once, without
// flushing or unwinding. Async-signal-safe: it runs in the signal handler.
[[noreturn]] void ExitAfterSignal(int signal_number) noexcept;

}  // namespace korvane
