// GPIO value files for the code under test (tests/support/private_gpio.h)
// with its pauses recorded through the operating-system seam: every pause is
// the event "sleep <us>" right where it happens, between the levels, and
// costs no time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/system_interface.h"
#include "tests/support/private_gpio.h"
#include "tests/unit/fake_system.h"

namespace korvane::testing {

// `action` makes what it tests with the recording system it is handed.
inline PrivateGpioRun RunWithPrivateGpioAndPauses(
    const std::vector<int>& gpios, const std::function<int(SystemInterface&)>& action) {
  return RunWithPrivateGpio(gpios, [&](GpioEvents& events) {
    RecordingSystem system;
    system.on_sleep = [&events](std::uint32_t us) { events.Note("sleep " + std::to_string(us)); };
    return action(system);
  });
}

}  // namespace korvane::testing
