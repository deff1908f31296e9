// Putting the target into its boot loader and back into its own program.
#pragma once

#include <optional>

#include "base/result.h"
#include "base/run_options.h"
#include "os/system_interface.h"
#include "reset/gpio_chip_lines.h"
#include "serial/serial_port.h"

namespace korvane {

enum class ResetMode {
  ProgramMode,  // reset with the boot-loader-enable line asserted
  RunMode,      // reset alone: the target starts its own program
};

// The target's reset and boot-loader-enable lines for one run: how they are
// wired, and what the run has done to them so far.
struct TargetLines {
  TargetLines(SystemInterface& system, const TargetLineOptions& wiring)
      : System(system), Wiring(wiring) {}

  SystemInterface& System;  // the GPIO files and devices, the pauses
  TargetLineOptions Wiring;
  // "-boothold": the boot-loader-enable line is still asserted from the
  // last ProgramMode sequence and must be let go before the target runs.
  bool BootEnableHeld = false;
  // The port refused its modem lines once; the warning is not repeated.
  bool ModemLinesUnavailable = false;
  // "-gpiochip": both lines, requested at the first sequence and held to
  // the end of the run, so that no level changes between sequences.
  std::optional<GpioChipLines> ChipLines;
};

// Plays the reset sequence of `mode` on the target's reset and
// boot-loader-enable lines: the host GPIO lines when both GpioResetPin and
// GpioIspPin are given (sysfs value files, or line offsets on the GPIO
// character device of GpioChip), otherwise with "-control" the serial
// port's DTR (reset) and RTS (boot-loader enable). Does nothing when neither
// is set. A GPIO value file that cannot be opened fails with status 1, a
// GPIO chip or line request with 65 or 66, before anything is driven.
Result ResetTarget(TargetLines& lines, SerialPort& port, ResetMode mode);

// End of a run: releases a boot-loader-enable line still held by
// "-boothold". Does nothing when nothing is held.
Result ReleaseBootLoaderEnable(TargetLines& lines, SerialPort& port);

}  // namespace korvane
