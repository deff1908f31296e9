#include "serial/low_latency.h"

#include <linux/serial.h>

#include <cstring>
#include <optional>

#include "base/debug_output.h"
#include "process/settings_restore.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

void NoteNoLowLatency(Output& out, const char* port_name, int error) {
  out.Printf(3, "No low latency mode on %s: %s\n", port_name, std::strerror(error));
}

}  // namespace

void RequestLowLatency(Output& out, SystemInterface& system, int fd, const char* port_name) {
  serial_struct found{};
  if (const int error = system.GetSerialInfo(fd, found); error != 0) {
    NoteNoLowLatency(out, port_name, error);
    return;
  }
  if ((found.flags & ASYNC_LOW_LATENCY) != 0) {
    return;  // already so: nothing to put back
  }
  // Kept where a signal's restore finds it too, and written back whole at
  // close: only the one flag changes in between.
  if (!RememberSerialInfoToRestore(fd, found)) {
    return;  // nowhere to keep them: the flags stay as they are
  }
  serial_struct wanted = found;
  wanted.flags |= ASYNC_LOW_LATENCY;
  if (const int error = system.SetSerialInfo(fd, wanted); error != 0) {
    ForgetSerialInfoToRestore();
    NoteNoLowLatency(out, port_name, error);
    return;
  }
  out.Printf(3, "Low latency mode set on %s\n", port_name);
}

void RestoreLatency(SystemInterface& system, int fd) {
  const std::optional<serial_struct> saved = SerialInfoToRestore();
  if (!saved) {
    return;
  }
  system.SetSerialInfo(fd, *saved);
  ForgetSerialInfoToRestore();
}

}  // namespace korvane
