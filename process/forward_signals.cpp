// The handler makes one raw call, kill(2), which is async-signal-safe, on
// the snapshot held for signals; the rest runs in the main flow through the
// seam.
#include "process/forward_signals.h"

#include <signal.h>

#include <algorithm>
#include <csignal>

#include "os/system_interface.h"

namespace korvane {

namespace {

extern "C" void ForwardToChildren(int signal_number) {
  SignalSnapshot* const snapshot = SnapshotForSignals();
  if (snapshot == nullptr) return;
  snapshot->LastForwarded = signal_number;
  for (int i = 0; i < snapshot->ChildCount; ++i) {
    ::kill(snapshot->Children[i], signal_number);
  }
}

}  // namespace

void ForwardSignalsTo(std::span<const pid_t> children) {
  SignalSnapshot* const snapshot = SnapshotForSignals();
  if (snapshot == nullptr) return;
  snapshot->ChildCount = 0;
  const auto count = std::min<std::size_t>(children.size(), kMostForwardedChildren);
  std::copy_n(children.begin(), count, snapshot->Children);
  snapshot->ChildCount = static_cast<int>(count);
  struct sigaction action {};
  action.sa_handler = ForwardToChildren;
  sigemptyset(&action.sa_mask);
  SystemInterface& system = *snapshot->System;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (system.SignalAction(signal_number, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;  // nohup and friends asked for this signal to be ignored
    }
    system.SignalAction(signal_number, &action, nullptr);
  }
}

int SignalForwarded() {
  const SignalSnapshot* const snapshot = SnapshotForSignals();
  return snapshot != nullptr ? snapshot->LastForwarded : 0;
}

}  // namespace korvane
