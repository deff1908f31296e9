/*
 * Keeps the run's facts in file-level globals: the part and image as optionals, the erase and
 * write counters and the started flag as atomics. Noting the part, its serial number or the image
 * calls the registered hook afterwards; the counter and started notes never do. ForgetRunFacts
 * resets every fact but leaves the hook registered.
 */
#include "base/run_facts.h"

#include <atomic>
#include <utility>

#include "base/sha256.h"

namespace korvane {

namespace {

std::optional<PartFacts> part_facts;
std::optional<ImageFacts> image_facts;
std::atomic<std::uint64_t> sectors_erased{0};
std::atomic<std::uint64_t> bytes_written{0};
std::atomic<bool> started{false};
FactsChanged facts_changed = nullptr;

// Checked at compile time, so that a signal handler reading the counters never waits on a lock.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void Changed() {
  if (facts_changed != nullptr) {
    facts_changed();
  }
}

}  // namespace

void NotePart(PartFacts part) {
  // A later part note without a serial number keeps the one noted before, so the serial number may
  // be noted before or after the part.
  if (part_facts && part_facts->SerialNumber && !part.SerialNumber) {
    part.SerialNumber = std::move(part_facts->SerialNumber);
  }
  part_facts = std::move(part);
  Changed();
}

void NoteSerialNumber(std::string text) {
  if (!part_facts) {
    part_facts.emplace();
  }
  part_facts->SerialNumber = std::move(text);
  Changed();
}

void NoteImageWritten(std::uint64_t address, std::span<const std::uint8_t> bytes) {
  image_facts = ImageFacts{address, bytes.size(), Sha256Hex(bytes)};
  Changed();
}

void NoteSectorsErased(std::uint32_t count) { sectors_erased += count; }
void NoteBytesWritten(std::uint64_t count) { bytes_written += count; }

void NoteStarted() { started = true; }

std::optional<PartFacts> PartNoted() { return part_facts; }
std::optional<ImageFacts> ImageNoted() { return image_facts; }
std::uint64_t SectorsErasedSoFar() { return sectors_erased.load(); }
std::uint64_t BytesWrittenSoFar() { return bytes_written.load(); }
bool StartedSoFar() { return started.load(); }

void SetFactsChanged(FactsChanged changed) { facts_changed = changed; }

void ForgetRunFacts() {
  part_facts.reset();
  image_facts.reset();
  sectors_erased = 0;
  bytes_written = 0;
  started = false;
}

}  // namespace korvane
