// What the documents say about the ports korvane opens: the forms a port
// name takes, for the help text, and what a port server adds to the exit
// statuses' descriptions (base/exit_status_table.h).
#pragma once

#include <string_view>

namespace korvane {

// The help text's paragraph on the port argument.
inline constexpr std::string_view kPortNameHelp =
    "comport: a serial device (/dev/ttyUSB0), rfc2217://HOST:PORT (a port server\n"
    "with RFC 2217, e.g. ser2net: it sets the rate, 8N1 and the DTR/RTS of -control)\n"
    "or tcp://HOST:PORT (raw TCP: the server's own settings, no -control).\n";

// Appended to the description of the status case named `Name`.
struct PortStatusNote {
  std::string_view Name;
  std::string_view Text;
};

inline constexpr PortStatusNote kPortStatusNotes[] = {
    {"invalid_command_line", ", -control with a raw tcp:// port"},
    {"port_open",
     "; a network port's host was not found or its server could not be reached"},
    {"port_settings", "; an RFC 2217 server that did not confirm the rate"},
    {"port_gone", " (I/O error or hang-up; a network port's server closed the connection)"},
};

}  // namespace korvane
