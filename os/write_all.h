// Writing a whole block to a descriptor. A single write() may take only part
// of a block (a signal, a descriptor another process made non-blocking, a
// driver with a small buffer); bytes that never reach the wire would corrupt
// the target's flash or the terminal log, so the rest is always sent.
#pragma once

#include <cstddef>
#include <span>

namespace korvane {

class SystemInterface;

// How long a descriptor may refuse every byte (EAGAIN with no progress),
// on the monotonic clock of the system seam, before the write gives up. A boot ROM that holds XOFF while it programs
// flash releases it well within this.
inline constexpr int kWriteStallLimitMs = 10000;

// Writes every byte of `bytes` to `fd` through `system`, retrying after EINTR and waiting
// for room after EAGAIN. Returns 0 when all were written, otherwise the
// errno of the failure that stopped it (ETIMEDOUT for a stall).
int WriteAll(SystemInterface& system, int fd, std::span<const std::byte> bytes);

}  // namespace korvane
