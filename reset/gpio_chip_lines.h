// The target's reset and boot-loader-enable lines on a GPIO character
// device (/dev/gpiochipN), through the kernel's GPIO v2 line interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/unique_fd.h"

namespace korvane {

enum class ChipLine { BootEnable, Reset };

// Both lines, requested together as outputs by consumer "korvane" and held
// until this object goes. Closing the request releases them; the kernel does
// the same when the process ends for any reason, a signal among them.
class GpioChipLines {
 public:
  struct Requested;  // the outcome of Request

  // Finds the chip `chip` names (digits N: /dev/gpiochipN; a text starting
  // with '/': that device; anything else: the chip with that label), and
  // requests line offsets `reset` and `boot_enable` on it as outputs, both
  // high (released). A failure is reported on standard error and carries
  // kExitGpioChipUnavailable or kExitGpioLinesRefused.
  static Requested Request(SystemInterface& system, const char* chip, int reset, int boot_enable);

  // Drives `line` high or low; false (after a message) when the kernel
  // refused.
  bool Set(ChipLine line, bool high);

  GpioChipLines(GpioChipLines&&) noexcept = default;
  GpioChipLines& operator=(GpioChipLines&&) noexcept = default;

 private:
  GpioChipLines(SystemInterface& system, UniqueFd request, std::string_view chip_path);

  SystemInterface* system_;
  UniqueFd request_;
  std::string chip_path_;
};

struct GpioChipLines::Requested {
  std::optional<GpioChipLines> Lines;
  Result Outcome = Result::Success();
};

}  // namespace korvane
