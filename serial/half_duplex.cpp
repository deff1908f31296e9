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
#include "os/system_interface.h"
#include "serial/port_backend.h"
#include "serial/port_wait.h"

namespace korvane {

namespace {

// After a line fault the rest of the exchange is thrown away until the line
// is quiet, but never for longer than this (a target that keeps talking).
constexpr std::chrono::seconds kDiscardLimit{2};
constexpr std::size_t kDiscardLimitBytes = 64 * 1024;

// Reads what the port delivers within one wait; 0 when it stays silent or
// the read fails (a hang-up).
std::size_t ReadOnce(PortBackend& backend, std::span<std::byte> buffer) {
  int ignored = 0;  // a hang-up shows again at the next receive
  return backend.WaitAndRead(buffer, kPortWaitUs, ignored).value_or(0);
}

// The rest of a spoilt exchange: the remainder of the reflection and the
// target's answer to a block it may not have heard right.
void DiscardUntilQuiet(Output& out, SystemInterface& system, PortBackend& backend) {
  const std::chrono::nanoseconds start = system.MonotonicNow();
  std::size_t discarded = 0;
  std::array<std::byte, 256> buffer;
  while (discarded < kDiscardLimitBytes && system.MonotonicNow() - start < kDiscardLimit) {
    const std::size_t got = ReadOnce(backend, buffer);
    if (got == 0) {
      return;
    }
    out.DumpWithLength(5, "Discarded", buffer.data(), got);
    discarded += got;
  }
}

}  // namespace

void HalfDuplexFilter::SetAsideWaitingInput(PortBackend& backend) {
  const std::size_t waiting = backend.BytesWaiting();
  if (waiting == 0) {
    return;
  }
  std::vector<std::byte> bytes(waiting);
  // The bytes are there, so the read returns at once.
  int ignored = 0;
  const std::size_t got = backend.ReadArrived(bytes, ignored);
  set_aside_.insert(set_aside_.end(), bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(got));
}

void HalfDuplexFilter::DropReflection(Output& out, SystemInterface& system, PortBackend& backend,
                                      std::span<const std::byte> sent) {
  std::vector<std::byte> heard(sent.size());
  std::size_t got = 0;
  bool differs = false;
  while (got < sent.size() && !differs) {
    // Never more than the reflection: the target's answer may follow it.
    const std::size_t count = ReadOnce(backend, std::span(heard).subspan(got));
    if (count == 0) {
      break;
    }
    differs = !std::equal(heard.begin() + static_cast<std::ptrdiff_t>(got),
                          heard.begin() + static_cast<std::ptrdiff_t>(got + count),
                          sent.begin() + static_cast<std::ptrdiff_t>(got));
    got += count;
  }
  out.DumpWithLength(5, "Reflected", heard.data(), got);
  if (got == sent.size() && !differs) {
    return;
  }

  if (differs) {
    const auto at = static_cast<std::size_t>(
        std::mismatch(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(got), sent.begin())
            .first -
        heard.begin());
    out.Printf(1, "Half-duplex line fault: byte %lu of %lu sent came back as 0x%02X, not 0x%02X\n",
                static_cast<unsigned long>(at + 1), static_cast<unsigned long>(sent.size()),
                static_cast<unsigned>(heard[at]), static_cast<unsigned>(sent[at]));
  } else {
    out.Printf(1, "Half-duplex line fault: %lu of %lu bytes sent came back\n",
                static_cast<unsigned long>(got), static_cast<unsigned long>(sent.size()));
  }
  DiscardUntilQuiet(out, system, backend);
  fault_ = true;
  ++faults_;
}

std::size_t HalfDuplexFilter::TakeSetAsideInput(std::span<std::byte> buffer) {
  const std::size_t count = std::min(buffer.size(), set_aside_.size());
  std::copy_n(set_aside_.begin(), count, buffer.begin());
  set_aside_.erase(set_aside_.begin(), set_aside_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

bool HalfDuplexFilter::TakeFault() { return std::exchange(fault_, false); }

}  // namespace korvane
