/*
 * Keeps one run's facts. Notes of the part, its serial number or the image call the watcher so
 * that it can rebuild its copy, while the counters and flags update atomics that readers load when
 * they need them.
 */
#include "record/run_facts.h"

#include <utility>

#include "base/sha256.h"

namespace korvane {

void RunFacts::Changed() {
  if (watcher_ != nullptr) {
    watcher_->FactsChanged();
  }
}

void RunFacts::NotePart(PartFacts part) {
  // A newly identified part without a serial number keeps the one noted earlier, so
  // NoteSerialNumber may come before NotePart.
  if (part_ && part_->SerialNumber && !part.SerialNumber) {
    part.SerialNumber = std::move(part_->SerialNumber);
  }
  part_ = std::move(part);
  Changed();
}

void RunFacts::NoteSerialNumber(std::string text) {
  if (!part_) {
    part_.emplace();
  }
  part_->SerialNumber = std::move(text);
  Changed();
}

void RunFacts::NoteImageWritten(std::uint64_t address, std::span<const std::uint8_t> bytes) {
  image_ = ImageFacts{address, bytes.size(), Sha256Hex(bytes)};
  Changed();
}

// Counters add rather than set, and they tell no watcher: the handler reads them live.
void RunFacts::NoteSectorsErased(std::uint32_t count) { sectors_erased_ += count; }
void RunFacts::NoteBytesWritten(std::uint64_t count) { bytes_written_ += count; }
void RunFacts::NoteStarted() { started_ = true; }
void RunFacts::NoteNotVerified() { not_verified_ = true; }

}  // namespace korvane
