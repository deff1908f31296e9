// The parent of a gang of ports (front/gang.h) passes SIGINT, SIGTERM and
// SIGHUP on to its children, which end their runs as a single run ends
// (settings put back, the record written), and goes on relaying their
// output until they have ended; it does not end itself.
#pragma once

#include <sys/types.h>

#include <span>

#include "process/settings_restore.h"

namespace korvane {

// Installs the handlers; from now on a signal goes to each of `children`
// (the first kMostForwardedChildren, process/settings_restore.h), kept in
// the snapshot held for signals. Does nothing while none is held.
void ForwardSignalsTo(std::span<const pid_t> children);

// The last signal forwarded, or 0.
[[nodiscard]] int SignalForwarded();

}  // namespace korvane
