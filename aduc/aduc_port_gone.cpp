/*
 * Prints the level-1 messages for a serial port that went away during the named step.
 */
#include "aduc/aduc_port_gone.h"

#include "base/debug_output.h"
#include "serial/serial_port.h"

namespace korvane {

void ReportPortGone(const SerialPort& port, const std::string& where) {
  Output& out = port.Out();
  // The hang-up line prints only while Gone() is false; the step line always prints.
  if (!port.Gone()) {
    out.Printf(1, "COM-Port %s went away (hang-up): was the USB adapter unplugged?\n",
                port.Name() != nullptr ? port.Name() : "");
  }
  out.Printf(1, "The port went away during %s\n", where.c_str());
}

}  // namespace korvane
