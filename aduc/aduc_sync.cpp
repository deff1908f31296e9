#include "aduc/aduc_sync.h"

#include <algorithm>
#include <string_view>

#include "base/debug_output.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

// The whole answer comes in about 25 ms even at 9600 baud.
constexpr std::uint32_t kIdentificationTimeoutMs = 500;

constexpr std::string_view kIdentificationStart = "ADuC";

bool IsLoaderIdentification(const AducIdentification& answer) {
  return std::equal(
      kIdentificationStart.begin(), kIdentificationStart.end(), answer.begin(),
      [](char expected, std::uint8_t got) { return static_cast<std::uint8_t>(expected) == got; });
}

}  // namespace

std::optional<AducIdentification> AnalogDevicesSynchronize(SerialPort& port) {
  ClearSerialPortBuffers(port);
  DebugPrintf(2, "Synchronizing\n");

  AducIdentification answer{};
  for (int attempt = 1; attempt <= kAducSyncAttempts; ++attempt) {
    if (attempt > 1) {
      // Whatever the last attempt left behind must not pass for the answer
      // to this one.
      ClearSerialPortBuffers(port);
    }
    answer.fill(0);
    SendComPortBlock(port, &kAducSyncByte, 1);
    if (ReceiveComPortBlockComplete(port, answer.data(), answer.size(),
                                    kIdentificationTimeoutMs) != 0) {
      DebugPrintf(3, "No (or incomplete) answer on sync attempt\n");
    } else if (IsLoaderIdentification(answer)) {
      return answer;
    } else {
      DumpString(3, answer.data(), answer.size(), "Unexpected response to sync attempt ");
    }
  }

  DebugPrintf(1, "No (or unacceptable) answer on sync attempt\n");
  return std::nullopt;
}

}  // namespace korvane
