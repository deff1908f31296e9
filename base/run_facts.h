// What the run found out about the part and did to its flash, noted by the
// stage that learns it, for the result record (front/result_record.h): the
// part's name, identification and serial number, the image as written, the
// sectors erased, the bytes written, whether the flash was verified and the
// code started. One set per process. The counters are lock-free atomics, so
// that a signal handler may read them (process/pending_record.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane {

struct PartFacts {
  std::string Name;                  // as printed ("LPC1768", "ADuC7026")
  std::vector<std::uint32_t> Id;     // the part identification words
  std::optional<std::string> BootCode;
  std::optional<std::string> SerialNumber;  // LPC "N" words as hex; ADuC: the identification
};

struct ImageFacts {
  std::uint64_t Address = 0;  // of the first byte written
  std::uint64_t Bytes = 0;
  std::string Sha256;  // of the bytes written, the patched vector checksum included
};

// Set once the part is identified.
void NotePart(PartFacts part);
void NoteSerialNumber(std::string text);
// The image as it goes to the flash (after any patch).
void NoteImageWritten(std::uint64_t address, std::span<const std::uint8_t> bytes);
void NoteSectorsErased(std::uint32_t count);
void NoteBytesWritten(std::uint64_t count);
void NoteStarted();

[[nodiscard]] std::optional<PartFacts> PartNoted();
[[nodiscard]] std::optional<ImageFacts> ImageNoted();
// Async-signal-safe reads.
[[nodiscard]] std::uint64_t SectorsErasedSoFar();
[[nodiscard]] std::uint64_t BytesWrittenSoFar();
[[nodiscard]] bool StartedSoFar();

// Called after every note of the part, its serial number or the image, so
// that the record prepared for a signal keeps up (none: nothing called).
using FactsChanged = void (*)();
void SetFactsChanged(FactsChanged changed);

// Everything back to unknown (the start of a run, and tests).
void ForgetRunFacts();

}  // namespace korvane
