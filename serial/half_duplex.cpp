// The reflection of a half-duplex line is read back right after each block,
// before any answer is read: the host's receiver hears the wire while its
// own transmitter drives it, so the reflection always comes ahead of the
// target's answer, which a target on one wire sends only once the wire is
// free. Target bytes that were already waiting are kept apart, so that
// nothing the target said is lost or reordered.
#include "serial/half_duplex.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "serial/port_wait.h"
#include "base/system_interface.h"

namespace korvane {

namespace {

// After a line fault the rest of the exchange is thrown away until the line
// is quiet, but never for longer than this (a target that keeps talking).
constexpr std::chrono::seconds kDiscardLimit{2};
constexpr std::size_t kDiscardLimitBytes = 64 * 1024;

// Reads what the port delivers within one wait; 0 when it stays silent or
// the read fails (a hang-up).
std::size_t ReadOnce(int fd, std::span<std::byte> buffer) {
  if (System().WaitReadable(fd, kPortWaitUs) != 1) {
    return 0;
  }
  const ssize_t got = System().Read(fd, buffer.data(), buffer.size());
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The rest of a spoilt exchange: the remainder of the reflection and the
// target's answer to a block it may not have heard right.
void DiscardUntilQuiet(int fd) {
  const std::chrono::nanoseconds start = System().MonotonicNow();
  std::size_t discarded = 0;
  std::array<std::byte, 256> buffer;
  while (discarded < kDiscardLimitBytes && System().MonotonicNow() - start < kDiscardLimit) {
    const std::size_t got = ReadOnce(fd, buffer);
    if (got == 0) {
      return;
    }
    DumpWithLength(5, "Discarded", buffer.data(), got);
    discarded += got;
  }
}

}  // namespace

void SetAsideWaitingInput(HalfDuplexLine& line, int fd) {
  int waiting = 0;
  if (System().BytesWaiting(fd, waiting) != 0 || waiting <= 0) {
    return;
  }
  std::vector<std::byte> bytes(static_cast<std::size_t>(waiting));
  // The bytes are there, so the read returns at once.
  const ssize_t got = System().Read(fd, bytes.data(), bytes.size());
  if (got > 0) {
    line.SetAside.insert(line.SetAside.end(), bytes.begin(), bytes.begin() + got);
  }
}

void DropReflection(HalfDuplexLine& line, int fd, std::span<const std::byte> sent) {
  std::vector<std::byte> heard(sent.size());
  std::size_t got = 0;
  bool differs = false;
  while (got < sent.size() && !differs) {
    // Never more than the reflection: the target's answer may follow it.
    const std::size_t count = ReadOnce(fd, std::span(heard).subspan(got));
    if (count == 0) {
      break;
    }
    differs = !std::equal(heard.begin() + static_cast<std::ptrdiff_t>(got),
                          heard.begin() + static_cast<std::ptrdiff_t>(got + count),
                          sent.begin() + static_cast<std::ptrdiff_t>(got));
    got += count;
  }
  DumpWithLength(5, "Reflected", heard.data(), got);
  if (got == sent.size() && !differs) {
    return;
  }

  if (differs) {
    const auto at = static_cast<std::size_t>(
        std::mismatch(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(got), sent.begin())
            .first -
        heard.begin());
    DebugPrintf(1, "Half-duplex line fault: byte %lu of %lu sent came back as 0x%02X, not 0x%02X\n",
                static_cast<unsigned long>(at + 1), static_cast<unsigned long>(sent.size()),
                static_cast<unsigned>(heard[at]), static_cast<unsigned>(sent[at]));
  } else {
    DebugPrintf(1, "Half-duplex line fault: %lu of %lu bytes sent came back\n",
                static_cast<unsigned long>(got), static_cast<unsigned long>(sent.size()));
  }
  DiscardUntilQuiet(fd);
  line.Fault = true;
  ++line.Faults;
}

std::size_t TakeSetAsideInput(HalfDuplexLine& line, std::span<std::byte> buffer) {
  std::deque<std::byte>& set_aside = line.SetAside;
  const std::size_t count = std::min(buffer.size(), set_aside.size());
  std::copy_n(set_aside.begin(), count, buffer.begin());
  set_aside.erase(set_aside.begin(), set_aside.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

bool TakeLineFault(HalfDuplexLine& line) { return std::exchange(line.Fault, false); }

}  // namespace korvane
