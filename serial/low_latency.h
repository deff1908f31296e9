// Low-latency mode of USB-serial bridges. Such a bridge holds received bytes
// back until its buffer fills or its latency timer runs out (16 ms by
// default on FTDI parts), so every short answer of a boot loader costs that
// long; in low-latency mode the driver asks for the shortest timer (about
// 1 ms). The ISP dialogue waits for an answer after every command and every
// data line, so this decides much of a download's time on such bridges.
#pragma once

#include "base/debug_output.h"

namespace korvane {

class SystemInterface;

// Asks the driver of the port `fd` (named `port_name` in notes) for
// low-latency mode where it has one; a level-3 note where it has none
// (pseudo-terminals, for one).
void RequestLowLatency(Output& out, SystemInterface& system, int fd, const char* port_name);

// Puts the driver's flags back as they were found, if they were changed.
void RestoreLatency(SystemInterface& system, int fd);

}  // namespace korvane
