// What the simulator loop needs from a simulated target, and what a target
// needs from the line: a place to put its answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sim {

// Where a target puts what it sends. `tag` names what the bytes answer (the
// command letter, "?", "data", ...) so that line faults can pick answers.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  virtual void Answer(std::string_view tag, std::string_view bytes) = 0;
  // Characters echoed one by one as they arrive, ahead of the answer their
  // line ends in.
  virtual void Echo(std::string_view bytes) { Answer("echo", bytes); }
};

class Target {
 public:
  virtual ~Target() = default;

  // A reset into the boot loader: the host opened the line.
  virtual void BeginSession() = 0;
  // The reset line pulsed within a session (a host that drives it through
  // the modem lines): the chip starts again in its boot loader, while the
  // session's faults and statistics go on counting.
  virtual void Reset() = 0;
  // Bytes from the host, in arrival order.
  virtual void Receive(std::span<const std::uint8_t> bytes) = 0;
  // Line ends mean something to the target now (not while raw binary data
  // flows): it takes its time over each line.
  [[nodiscard]] virtual bool ReadsLines() const { return true; }
  // The host closed the line; the session's summary lines for stderr.
  virtual std::vector<std::string> EndSession() = 0;

  // Flash contents from FlashBase() on (two-bank parts: bank A, then B).
  [[nodiscard]] virtual std::vector<std::uint8_t> FlashContents() const = 0;
  [[nodiscard]] virtual std::uint32_t FlashBase() const = 0;
  virtual void LoadFlash(std::span<const std::uint8_t> contents) = 0;
  // Address -> flash file offset, for comparing an image with the flash.
  [[nodiscard]] virtual bool FlashOffsetOf(std::uint32_t address, std::size_t& offset) const = 0;
  [[nodiscard]] virtual std::string Name() const = 0;
};

}  // namespace korvane::sim
