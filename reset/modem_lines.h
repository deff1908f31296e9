// The serial port's modem-control outputs (DTR, RTS). Boards with a
// USB-serial bridge commonly wire them, through a transistor or the
// bridge's own inverting driver, to the target's reset and boot-loader-enable
// (ISP) pins. Behind a small interface so the reset sequence can be checked
// on pseudo-terminals, which have no modem lines.
#pragma once

#include <sys/ioctl.h>

namespace korvane {

inline constexpr int kModemLineDtr = TIOCM_DTR;
inline constexpr int kModemLineRts = TIOCM_RTS;

enum class ModemLineChange { Set, Clear };

class ModemLineInterface {
 public:
  virtual ~ModemLineInterface() = default;

  // Sets or clears the modem-control bits `lines` of the port `fd`
  // (TIOCMBIS / TIOCMBIC). Returns 0, or the errno of the refusal (ENOTTY,
  // EINVAL: a driver without modem lines).
  virtual int Change(int fd, ModemLineChange change, int lines) = 0;
};

// The interface in force: the ioctl one unless a test installed another.
ModemLineInterface& ModemLines();

// Installs `replacement` for the lifetime of this object.
class ScopedModemLinesOverride {
 public:
  explicit ScopedModemLinesOverride(ModemLineInterface& replacement);
  ~ScopedModemLinesOverride();
  ScopedModemLinesOverride(const ScopedModemLinesOverride&) = delete;
  ScopedModemLinesOverride& operator=(const ScopedModemLinesOverride&) = delete;

 private:
  ModemLineInterface* previous_;
};

}  // namespace korvane
