// The serial ports of this machine as the kernel and udev describe them:
// sysfs (/sys/class/tty) for the device behind each port, its driver and
// the USB device it belongs to, udev's stable names (/dev/serial/by-id,
// /dev/serial/by-path), and /proc for the programs that hold a port open.
// Everything is read under a root folder, "/" on a running system, so that
// a copied or made-up tree can stand in for it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/system_interface.h"

namespace korvane {

struct SerialPortEntry {
  std::string Device;                    // /dev/ttyUSB0
  std::vector<std::string> StableNames;  // /dev/serial/by-id/..., then by-path
  std::string Driver;                    // ftdi_sio, cp210x, cdc_acm, serial, ...
  std::string UsbId;                     // 0403:6001; empty off USB
  std::string SerialNumber;              // the USB device's; may be empty
  std::string Product;                   // "FTDI FT232R USB UART"; may be empty
  std::vector<std::string> Holders;      // "minicom (pid 4242)"
};

// Every port with a device behind it (virtual consoles and pseudo-terminals
// have none; neither have the serial8250 driver's unused placeholders), by
// name.
std::vector<SerialPortEntry> ListSerialPorts(SystemInterface& system, std::string_view root);

// --list-ports: one line per port (device, driver, USB ID, serial number,
// product, who holds it), its stable names indented below it.
std::string PortListText(std::span<const SerialPortEntry> ports);

// After a named port could not be found: the ports there are, one line.
std::string PortCandidatesText(std::span<const SerialPortEntry> ports);

}  // namespace korvane
