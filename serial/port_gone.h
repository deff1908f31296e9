// Whether the port is still there: a USB-serial bridge that was unplugged,
// or a line whose other end hung up, reports a hang-up or an error on the
// descriptor from then on.
#pragma once

namespace korvane {

// True when the descriptor reports a hang-up or an error (without waiting).
bool PortHasGone(int fd);

}  // namespace korvane
