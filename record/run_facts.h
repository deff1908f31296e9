// What one run found out about the part and did to its flash, noted by the
// stage that learns it, for the result record (record/result_record.h): the
// part's name, identification and serial number, the image as written, the
// sectors erased, the bytes written, whether the code was started. The run
// makes one (front/run_sequence.cpp) and hands it down to the stages that
// talk to the part. The counters are lock-free atomics, so that a signal
// handler may read them (record/pending_record.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane {

// Keeps a copy of the facts ready elsewhere (the result record's copy for a
// signal): told after every note of the part, its serial number or the image.
class FactsWatcher {
 public:
  virtual void FactsChanged() = 0;

 protected:
  ~FactsWatcher() = default;
};

struct PartFacts {
  std::string Name;               // as printed ("LPC1768", "ADuC7026")
  std::vector<std::uint32_t> Id;  // the part identification words
  std::optional<std::string> BootCode;
  std::optional<std::string> SerialNumber;  // LPC "N" words as hex; ADuC: the identification
};

struct ImageFacts {
  std::uint64_t Address = 0;  // of the first byte written
  std::uint64_t Bytes = 0;
  std::string Sha256;  // of the bytes written, the patched vector checksum included
};

class RunFacts {
 public:
  RunFacts() = default;
  RunFacts(const RunFacts&) = delete;
  RunFacts& operator=(const RunFacts&) = delete;

  // Set once the part is identified; a serial number noted before is kept.
  void NotePart(PartFacts part);
  void NoteSerialNumber(std::string text);
  // The image as it goes to the flash (after any patch).
  void NoteImageWritten(std::uint64_t address, std::span<const std::uint8_t> bytes);
  void NoteSectorsErased(std::uint32_t count);
  void NoteBytesWritten(std::uint64_t count);
  void NoteStarted();
  // -Verify was asked for and nothing compared what was written (a RAM
  // image the boot ROM would not read back): the record says null.
  void NoteNotVerified();

  [[nodiscard]] const std::optional<PartFacts>& Part() const { return part_; }
  [[nodiscard]] const std::optional<ImageFacts>& ImageWritten() const { return image_; }
  // Async-signal-safe reads.
  [[nodiscard]] std::uint64_t SectorsErased() const { return sectors_erased_.load(); }
  [[nodiscard]] std::uint64_t BytesWritten() const { return bytes_written_.load(); }
  [[nodiscard]] bool Started() const { return started_.load(); }
  [[nodiscard]] bool NotVerified() const { return not_verified_.load(); }

  // Who is told after every note of the part, its serial number or the
  // image; none: nobody keeps a copy ready.
  void KeepReady(FactsWatcher* watcher) { watcher_ = watcher; }

 private:
  void Changed();

  std::optional<PartFacts> part_;
  std::optional<ImageFacts> image_;
  std::atomic<std::uint64_t> sectors_erased_{0};
  std::atomic<std::uint64_t> bytes_written_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> not_verified_{false};
  FactsWatcher* watcher_ = nullptr;

  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace korvane
