/*
 * Checks a port name before anything opens it: names that are not network addresses pass
 * untouched, and a network name must parse and, when modem lines are asked for, must not be raw
 * TCP.
 */
#include "serial/port_name.h"

#include <optional>
#include <string_view>

#include "base/debug_output.h"
#include "serial/network/network_port.h"

namespace korvane {

bool CheckPortName(Output& out, const char* name, bool modem_lines) {
  // A null name passes as well, since there is nothing to check.
  if (name == nullptr || !IsNetworkPortName(name)) {
    return true;
  }
  const std::optional<NetworkAddress> address = ParseNetworkAddress(name);
  if (!address) {
    out.Printf(1,
                "COM-Port %s: a network port is written rfc2217://HOST:PORT or tcp://HOST:PORT "
                "(an IPv6 host in brackets, a port from 1 to 65535)\n",
                name);
    return false;
  }
  if (modem_lines && address->Protocol == NetworkProtocol::RawTcp) {
    out.Printf(1,
                "-control: %s is a raw TCP connection without modem lines (DTR/RTS); use "
                "rfc2217://%s, or -gpiorst<n> -gpioisp<n>\n",
                name, std::string_view(name).substr(std::string_view("tcp://").size()).data());
    return false;
  }
  return true;
}

}  // namespace korvane
