// Faults the simulator injects on request, all counted per session (one
// opening of the line by the host).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

// Answer a command with a result code instead of carrying it out.
struct CommandFailure {
  char command = 0;
  std::uint32_t code = 0;
  std::uint32_t occurrence = 0;  // 1-based; 0 = every time
};

// High bytes (0x80..0xFF) sent around the answers with a tag ("*": all).
struct HighBytes {
  std::string tag;
  std::uint32_t before = 0;
  std::uint32_t after = 0;
};

// The answer tagged `tag` ("*": every answer) goes out as `bytes` instead:
// every time, or only the Nth time.
struct AnswerReplacement {
  std::string tag;
  std::string bytes;
  std::uint32_t occurrence = 0;  // 1-based; 0 = every time
};

// A run of things counted from 1 per session (host bytes a half-duplex line
// reflects, packets): the Nth and the COUNT-1 after it.
struct Occurrences {
  std::uint64_t first = 0;  // 0: none
  std::uint64_t count = 1;
  [[nodiscard]] bool Covers(std::uint64_t n) const {
    return first != 0 && n >= first && n - first < count;
  }
};

struct FaultPlan {
  // Boot loader model.
  std::uint32_t ignore_sync = 0;           // first N "?" (or 0x08) unanswered
  std::vector<CommandFailure> failures;    // LPC commands answered with a code
  std::uint32_t corrupt_echo = 0;          // Nth data line (raw: byte) echoed wrongly
  std::uint32_t resend_first = 0;          // first M block checksums answered RESEND
  std::uint32_t corrupt_line = 0;          // Nth data line received with a bit flipped
  std::uint32_t corrupt_read = 0;          // Nth read-memory block: wrong checksum, once
  // LPC177x/8x erratum ISP.1 (ES_LPC177X_8X): above 57600 baud the ISP may
  // lose characters; every Nth character received then is lost (0: none).
  std::uint32_t lose_above_57600 = 0;
  std::uint32_t nak_first = 0;             // ADuC: first N packets refused
  std::uint32_t nak_every = 0;             // ADuC: every Nth packet refused
  Occurrences nak_packets;                 // ADuC: a run of packets refused
  std::optional<std::uint32_t> stuck_byte;  // ADuC: flash byte at this address never programs
  // Line.
  std::vector<HighBytes> high_bytes;
  std::vector<AnswerReplacement> replacements;  // answers that go out altered
  std::optional<std::uint64_t> silent_after;  // stop sending after N bytes
  std::uint32_t chunk_size = 0;               // split answers into chunks...
  std::uint32_t chunk_gap_ms = 0;             // ...with this gap between them
  Occurrences corrupt_reflection;             // half-duplex: reflected altered
  Occurrences drop_reflection;                // half-duplex: not reflected
  // The device goes away after N host bytes: the adapter is unplugged.
  std::optional<std::uint64_t> hang_up_after;
};

}  // namespace korvane::sim
