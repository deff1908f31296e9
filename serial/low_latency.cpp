#include "serial/low_latency.h"

#include <linux/serial.h>

#include <cstring>
#include <optional>

#include "front/debug_output.h"
#include "serial/settings_restore.h"
#include "serial/system_interface.h"

namespace korvane {

namespace {

// The driver's settings as found, while low-latency mode is ours.
std::optional<serial_struct>& SavedSerialInfo() {
  static std::optional<serial_struct> saved;
  return saved;
}

void NoteNoLowLatency(const IspContext& context, int error) {
  DebugPrintf(3, "No low latency mode on %s: %s\n", context.SerialPortName, std::strerror(error));
}

}  // namespace

void RequestLowLatency(IspContext& context) {
  serial_struct found{};
  if (const int error = System().GetSerialInfo(context.SerialFd, found); error != 0) {
    NoteNoLowLatency(context, error);
    return;
  }
  if ((found.flags & ASYNC_LOW_LATENCY) != 0) {
    return;  // already so: nothing to put back
  }
  // Written back whole at close, and by a signal's restore: only the one
  // flag changes in between.
  RememberSerialInfoToRestore(context.SerialFd, found);
  serial_struct wanted = found;
  wanted.flags |= ASYNC_LOW_LATENCY;
  if (const int error = System().SetSerialInfo(context.SerialFd, wanted); error != 0) {
    ForgetSerialInfoToRestore();
    NoteNoLowLatency(context, error);
    return;
  }
  SavedSerialInfo() = found;
  DebugPrintf(3, "Low latency mode set on %s\n", context.SerialPortName);
}

void RestoreLatency(IspContext& context) {
  std::optional<serial_struct>& saved = SavedSerialInfo();
  if (!saved) {
    return;
  }
  System().SetSerialInfo(context.SerialFd, *saved);
  ForgetSerialInfoToRestore();
  saved.reset();
}

}  // namespace korvane
