// Everything here reaches the system through the seam (os/system_interface.h)
// except the signal handler, RestoreSettingsAndEnd, and the helpers it
// calls: a handler may interrupt anything, a test's fake in the middle of a
// call with its lock held among them, and must put the real settings back
// whatever fake is installed. So it makes only raw async-signal-safe calls
// (write, unlink, tcsetattr, ioctl, signal, raise) on the snapshot held, and
// then hands over to its SignalEnd.
#include "process/settings_restore.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <utility>

#include "base/debug_output.h"
#include "os/system_interface.h"

namespace korvane {

namespace {

// The snapshot held, or null: the one pointer the handlers follow, to
// storage the program owns.
std::atomic<SignalSnapshot*> snapshot_held{nullptr};
static_assert(std::atomic<SignalSnapshot*>::is_always_lock_free);

// Every signal that ends the process by default and that a handler may
// catch. SIGPIPE is not among them: it is ignored for the whole run
// (process/broken_pipe.h), so that a reader that goes away never stops a
// download. Nor are the timer signals (SIGALRM, SIGVTALRM, SIGPROF): korvane
// arms no timer, and whoever does (a profiler, a fuzzer's watchdog) keeps
// its own handler for them.
constexpr int kRestoreSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

// The signals whose default action writes a core dump: they end the
// process as SIGTERM does, with 128 + their number, whatever was put back.
constexpr bool DumpsCore(int signal_number) {
  return signal_number == SIGQUIT || signal_number == SIGXCPU || signal_number == SIGXFSZ;
}

// The signal's name for a notice; static strings only, for the handler.
const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP (the console hung up)";
    case SIGQUIT: return "SIGQUIT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGXCPU: return "SIGXCPU (CPU time limit)";
    case SIGXFSZ: return "SIGXFSZ (file size limit)";
    default: return "a signal";
  }
}

void WriteText(const char* text) { (void)!::write(STDOUT_FILENO, text, std::strlen(text)); }

SignalSnapshot::SettingsSlot& SlotOf(SignalSnapshot& snapshot, SettingsOwner owner) {
  return snapshot.Settings[owner == SettingsOwner::Console ? 0 : 1];
}

// Puts back the driver state this program took (low-latency flags,
// exclusive mode); true when there was any. Raw system calls only: it runs
// in the signal handler.
bool ReleaseDriverState(const SignalSnapshot& snapshot) {
  bool released = false;
  if (snapshot.SerialInfo.active) {
    ::ioctl(snapshot.SerialInfo.fd, TIOCSSERIAL, &snapshot.SerialInfo.saved);
    released = true;
  }
  if (snapshot.Exclusive.active) {
    ::ioctl(snapshot.Exclusive.fd, TIOCNXCL);
    released = true;
  }
  return released;
}

// write(2) only: it runs in the signal handler. A line left open (dots, a
// progress line) is ended whether or not a notice follows.
void PrintInterruptNotice(const SignalSnapshot& snapshot, int signal_number) {
  if (snapshot.Out != nullptr && snapshot.Out->MidLine()) {
    (void)!::write(STDOUT_FILENO, "\n", 1);
  }
  const SignalSnapshot::NoticeSlot& notice = snapshot.Notice;
  if (!notice.active) {
    return;
  }
  if (signal_number != SIGINT && notice.by_signal != nullptr) {
    (void)!::write(STDOUT_FILENO, notice.by_signal, notice.by_signal_length);
    WriteText(SignalName(signal_number));
    WriteText("\n");
    return;
  }
  (void)!::write(STDOUT_FILENO, notice.text, notice.length);
}

// unlink(2) only: it runs in the signal handler. True when any file went.
bool RemoveUnfinishedFiles(const SignalSnapshot& snapshot) {
  bool removed = false;
  for (const SignalSnapshot::FileSlot& slot : snapshot.Files) {
    if (slot.active) {
      ::unlink(slot.path);
      removed = true;
    }
  }
  return removed;
}

extern "C" void RestoreSettingsAndEnd(int signal_number) {
  if (const SignalSnapshot* const snapshot = snapshot_held.load()) {
    PrintInterruptNotice(*snapshot, signal_number);
    // The result record, completed as ended by this signal, counts as
    // something put back: the run then ends with 128 + the signal's
    // number, the status the record names.
    bool restored = snapshot->Record != nullptr && snapshot->Record->WriteForSignal(signal_number);
    restored = RemoveUnfinishedFiles(*snapshot) || restored;
    for (const SignalSnapshot::SettingsSlot& slot : snapshot->Settings) {
      if (slot.active) {
        // tcsetattr is async-signal-safe.
        ::tcsetattr(slot.fd, TCSANOW, &slot.saved);
        restored = true;
      }
    }
    if (ReleaseDriverState(*snapshot)) {
      restored = true;
    }
    if ((restored || DumpsCore(signal_number)) && snapshot->End != nullptr) {
      snapshot->End(signal_number);
    }
  }
  // Nothing of ours was put back, or no one ends the process after a
  // signal: end the way the signal would have.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Marks `slot` inactive, lets `fill` write its fields, and marks it active
// again: a handler in between sees it inactive, never half written.
template <typename Slot, typename Fill>
void Refill(Slot& slot, Fill fill) {
  slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fill(slot);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.active = 1;
}

template <typename Slot>
void Empty(Slot& slot) {
  slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

SnapshotHeldForSignals::SnapshotHeldForSignals(SignalSnapshot& snapshot) {
  snapshot_held.store(&snapshot);
}

SnapshotHeldForSignals::~SnapshotHeldForSignals() { snapshot_held.store(nullptr); }

SignalSnapshot* SnapshotForSignals() { return snapshot_held.load(); }

void InstallSignalHandlers() {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr || snapshot->HandlersInstalled) {
    return;
  }
  snapshot->HandlersInstalled = true;
  struct sigaction action {};
  action.sa_handler = RestoreSettingsAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kRestoreSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  SystemInterface& system = *snapshot->System;
  for (const int signal_number : kRestoreSignals) {
    struct sigaction previous {};
    if (system.SignalAction(signal_number, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;  // nohup and friends asked for this signal to be ignored
    }
    system.SignalAction(signal_number, &action, nullptr);
  }
}

RecordLentForSignals::RecordLentForSignals(PendingRecord& record) {
  if (SignalSnapshot* const snapshot = snapshot_held.load()) {
    snapshot->Record = &record;
    InstallSignalHandlers();
  }
}

RecordLentForSignals::~RecordLentForSignals() {
  if (SignalSnapshot* const snapshot = snapshot_held.load()) {
    snapshot->Record = nullptr;
  }
}

bool RememberSettingsToRestore(SettingsOwner owner, int fd, const termios& saved) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return false;
  Refill(SlotOf(*snapshot, owner), [&](SignalSnapshot::SettingsSlot& slot) {
    slot.fd = fd;
    slot.saved = saved;
  });
  InstallSignalHandlers();
  return true;
}

void ForgetSettingsToRestore(SettingsOwner owner) {
  if (SignalSnapshot* const snapshot = snapshot_held.load()) Empty(SlotOf(*snapshot, owner));
}

std::optional<termios> SettingsToRestore(SettingsOwner owner) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return std::nullopt;
  const SignalSnapshot::SettingsSlot& slot = SlotOf(*snapshot, owner);
  if (!slot.active) return std::nullopt;
  return slot.saved;
}

bool RememberSerialInfoToRestore(int fd, const serial_struct& saved) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return false;
  Refill(snapshot->SerialInfo, [&](SignalSnapshot::SerialInfoSlot& slot) {
    slot.fd = fd;
    slot.saved = saved;
  });
  InstallSignalHandlers();
  return true;
}

void ForgetSerialInfoToRestore() {
  if (SignalSnapshot* const snapshot = snapshot_held.load()) Empty(snapshot->SerialInfo);
}

std::optional<serial_struct> SerialInfoToRestore() {
  const SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr || !snapshot->SerialInfo.active) return std::nullopt;
  return snapshot->SerialInfo.saved;
}

void RememberExclusivePortToRelease(int fd) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return;
  Refill(snapshot->Exclusive, [&](SignalSnapshot::ExclusiveSlot& slot) { slot.fd = fd; });
  InstallSignalHandlers();
}

void ForgetExclusivePortToRelease() {
  if (SignalSnapshot* const snapshot = snapshot_held.load()) Empty(snapshot->Exclusive);
}

void RememberInterruptNotice(const char* text, const char* by_signal) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return;
  Empty(snapshot->Notice);
  if (snapshot->Out != nullptr && snapshot->Out->Level() < 1) {
    return;
  }
  Refill(snapshot->Notice, [&](SignalSnapshot::NoticeSlot& slot) {
    slot.text = text;
    slot.length = std::strlen(text);
    slot.by_signal = by_signal;
    slot.by_signal_length = by_signal != nullptr ? std::strlen(by_signal) : 0;
  });
  InstallSignalHandlers();
}

void ForgetInterruptNotice() {
  if (SignalSnapshot* const snapshot = snapshot_held.load()) Empty(snapshot->Notice);
}

const char* InterruptNoticeInForce() {
  const SignalSnapshot* const snapshot = snapshot_held.load();
  return snapshot != nullptr && snapshot->Notice.active ? snapshot->Notice.text : nullptr;
}

namespace {

const char* NoticeBySignalInForce() {
  const SignalSnapshot* const snapshot = snapshot_held.load();
  return snapshot != nullptr && snapshot->Notice.active ? snapshot->Notice.by_signal : nullptr;
}

}  // namespace

InterruptNotice::InterruptNotice(const char* text, const char* by_signal)
    : previous_(InterruptNoticeInForce()), previous_by_signal_(NoticeBySignalInForce()) {
  RememberInterruptNotice(text, by_signal);
}

InterruptNotice::~InterruptNotice() {
  if (!held_) {
    return;
  }
  if (previous_ != nullptr) {
    RememberInterruptNotice(previous_, previous_by_signal_);
  } else {
    ForgetInterruptNotice();
  }
}

InterruptNotice::InterruptNotice(InterruptNotice&& other) noexcept
    : previous_(other.previous_),
      previous_by_signal_(other.previous_by_signal_),
      held_(std::exchange(other.held_, false)) {}

void InterruptNotice::Change(const char* text) {
  if (held_) {
    RememberInterruptNotice(text);
  }
}

void RememberFileToRemove(const char* path) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return;
  for (SignalSnapshot::FileSlot& slot : snapshot->Files) {
    if (!slot.active) {
      slot.path = path;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      slot.active = 1;
      InstallSignalHandlers();
      return;
    }
  }
}

void ForgetFileToRemove(const char* path) {
  SignalSnapshot* const snapshot = snapshot_held.load();
  if (snapshot == nullptr) return;
  for (SignalSnapshot::FileSlot& slot : snapshot->Files) {
    if (slot.active && slot.path == path) {
      Empty(slot);
    }
  }
}

}  // namespace korvane
