// The handler makes one raw call, kill(2), which is async-signal-safe, on
// static storage only; the rest runs in the main flow through the seam.
#include "process/forward_signals.h"

#include <signal.h>

#include <algorithm>
#include <csignal>

#include "os/system_interface.h"

namespace korvane {

namespace {

pid_t children_to_tell[kMostForwardedChildren];
volatile std::sig_atomic_t child_count = 0;
volatile std::sig_atomic_t last_signal = 0;

extern "C" void ForwardToChildren(int signal_number) {
  last_signal = signal_number;
  for (int i = 0; i < child_count; ++i) {
    ::kill(children_to_tell[i], signal_number);
  }
}

}  // namespace

void ForwardSignalsTo(std::span<const pid_t> children) {
  child_count = 0;
  const auto count = std::min<std::size_t>(children.size(), kMostForwardedChildren);
  std::copy_n(children.begin(), count, children_to_tell);
  child_count = static_cast<int>(count);
  struct sigaction action {};
  action.sa_handler = ForwardToChildren;
  sigemptyset(&action.sa_mask);
  SystemInterface& system = System();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (system.SignalAction(signal_number, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;  // nohup and friends asked for this signal to be ignored
    }
    system.SignalAction(signal_number, &action, nullptr);
  }
}

int SignalForwarded() { return last_signal; }

}  // namespace korvane
