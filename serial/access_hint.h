// What a user without access to a device file can do about it.
#pragma once

namespace korvane {

// After EACCES on `path`: names the group that owns the file (the way in on
// Debian is membership of it, "dialout" for serial ports) and how to join.
// `what` names the device for the user, e.g. "COM-Port /dev/ttyUSB0".
void PrintAccessHint(const char* what, const char* path);

}  // namespace korvane
