// korvane-sim's exit statuses: what a CI job reads from the simulator.
#pragma once

namespace korvane::sim {

// The run ended normally; with --expect, the last session's flash matched.
inline constexpr int kSimExitOk = 0;
// With --expect: the flash did not match after the last session.
inline constexpr int kSimExitDiffers = 1;
// The command line was refused, or the setup (device, files) failed.
inline constexpr int kSimExitSetup = 2;
// With --expect: no host ended a session before the simulator stopped, so
// there is nothing to judge.
inline constexpr int kSimExitNoVerdict = 3;

}  // namespace korvane::sim
