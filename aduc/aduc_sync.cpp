#include "aduc/aduc_sync.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr std::string_view kIdentificationStart = "ADuC";

// Bytes before the identification (noise of a board powering up, a level
// shifter settling) are skipped, up to this many per attempt.
constexpr std::size_t kMaxStrayBytes = 64;

// Where the identification begins in `received`; its size when it does not.
std::size_t IdentificationStart(const std::vector<std::uint8_t>& received) {
  const auto found =
      std::search(received.begin(), received.end(), kIdentificationStart.begin(),
                  kIdentificationStart.end(), [](std::uint8_t got, char expected) {
                    return got == static_cast<std::uint8_t>(expected);
                  });
  return static_cast<std::size_t>(found - received.begin());
}

// Collects the answer to one sync byte until a whole identification has
// come, the line has been silent for one port wait (half a second; the
// whole answer takes about 25 ms even at 9600 baud), or more noise than an
// identification can hide behind. True with `answer` filled.
bool ReceiveIdentification(SerialPort& port, AducIdentification& answer) {
  Output& out = port.Out();
  std::vector<std::uint8_t> received;
  std::uint8_t chunk[kAducIdentificationLength + kMaxStrayBytes];
  for (;;) {
    std::size_t count = 0;
    ReceiveComPortBlock(port, chunk, sizeof chunk, count);
    if (count == 0) break;
    received.insert(received.end(), chunk, chunk + count);
    const std::size_t start = IdentificationStart(received);
    if (start < received.size() && received.size() - start >= kAducIdentificationLength) {
      if (start > 0) {
        out.DumpString(3, received.data(), start, "Skipped before the identification: ");
      }
      std::copy_n(received.begin() + static_cast<std::ptrdiff_t>(start), answer.size(),
                  answer.begin());
      out.DumpWithLength(3, "Answer", answer.data(), answer.size());
      return true;
    }
    if (received.size() > kAducIdentificationLength + kMaxStrayBytes) break;
  }
  if (received.empty()) {
    out.Printf(3, "No (or incomplete) answer on sync attempt\n");
  } else if (received.size() < kAducIdentificationLength) {
    out.DumpWithLength(3, "Answer", received.data(), received.size());
    out.Printf(3, "No (or incomplete) answer on sync attempt\n");
  } else {
    out.DumpString(3, received.data(), received.size(), "Unexpected response to sync attempt ");
  }
  return false;
}

}  // namespace

std::optional<AducIdentification> AnalogDevicesSynchronize(SerialPort& port) {
  Output& out = port.Out();
  port.ClearBuffers();
  out.Printf(2, "Synchronizing\n");

  AducIdentification answer{};
  for (int attempt = 1; attempt <= kAducSyncAttempts; ++attempt) {
    if (attempt > 1) {
      // Whatever the last attempt left behind must not pass for the answer
      // to this one.
      port.ClearBuffers();
    }
    answer.fill(0);
    SendComPortBlock(port, &kAducSyncByte, 1);
    if (ReceiveIdentification(port, answer)) {
      return answer;
    }
    if (port.HasHungUp()) {
      return std::nullopt;  // the caller names the port
    }
  }

  out.Printf(1, "No (or unacceptable) answer on sync attempt\n");
  return std::nullopt;
}

}  // namespace korvane
