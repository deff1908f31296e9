// What a user without access to a device file can do about it.
#pragma once

#include <string>

namespace korvane {

class SystemInterface;

// After EACCES on `path`: names the group that owns the file (the way in on
// Debian is membership of it, "dialout" for serial ports) and how to join.
// `what` names the device for the user, e.g. "COM-Port /dev/ttyUSB0". One
// line, ending in a line feed, printed where the caller's error went.
std::string AccessHint(SystemInterface& system, const char* what, const char* path);

}  // namespace korvane
