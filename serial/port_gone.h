// A port that went away while the run used it: a USB-serial adapter pulled
// out, a pseudo-terminal whose other side closed. The driver then fails
// every write with an I/O error and reports a hang-up to every wait; nothing
// the target says can arrive any more.
#pragma once

#include <sys/types.h>


namespace korvane {

class SystemInterface;

// True when a failed write's error number means the device is gone, not
// merely busy or interrupted.
bool IsPortGoneError(int error);

// After a wait reported `fd` readable: true when the read's result (`got`,
// with `read_error` the errno of a failed read) shows a hang-up; `error` is
// then the error to note.
bool ReadShowsHangUp(SystemInterface& system, int fd, ssize_t got, int read_error, int& error);

// True when the descriptor reports a hang-up or an error (without waiting),
// or is no descriptor at all.
bool PortHasGone(SystemInterface& system, int fd);

}  // namespace korvane
