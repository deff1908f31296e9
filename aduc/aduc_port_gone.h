// Saying where an ADuC70xx download was when its port went away.
#pragma once

#include <string>

#include "serial/serial_port.h"

namespace korvane {

// The serial layer names the device when a write or read finds it gone;
// this says where the download was. A hang-up seen only by a wait is named
// here.
void ReportPortGone(const SerialPort& port, const std::string& where);

}  // namespace korvane
