// Everything here reaches the system through the seam (os/system_interface.h)
// except the signal handler, RestoreSettingsAndEnd, and the helpers it
// calls: a handler may interrupt anything, a test's fake in the middle of a
// call with its lock held among them, and must put the real settings back
// whatever fake is installed. So it makes only raw async-signal-safe calls
// (write, unlink, tcsetattr, ioctl, signal, raise) on static storage, and then
// hands over to the registered SignalEnd.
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

// Static storage only: the handler may touch nothing else. A slot's fields
// are complete before `active` is set, and `active` is cleared before they
// change again.
struct RestoreSlot {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
};

RestoreSlot slots[2];

struct SerialInfoSlot {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  serial_struct saved{};
};
SerialInfoSlot serial_info_slot;

struct ExclusiveSlot {
  volatile sig_atomic_t active = 0;
  int fd = -1;
};
ExclusiveSlot exclusive_slot;

struct NoticeSlot {
  volatile sig_atomic_t active = 0;
  const char* text = nullptr;
  std::size_t length = 0;
  // For a signal other than SIGINT (the console's Ctrl-C), when given:
  // printed with the signal's name behind it instead of `text`.
  const char* by_signal = nullptr;
  std::size_t by_signal_length = 0;
};
NoticeSlot notice_slot;

struct FileSlot {
  volatile sig_atomic_t active = 0;
  const char* path = nullptr;
};
FileSlot file_slots[kMostFilesToRemove];

// The run's output and record, or null: the one pointer the handler
// follows to storage the run owns.
std::atomic<const RunForSignal*> run_for_signal{nullptr};
static_assert(std::atomic<const RunForSignal*>::is_always_lock_free);

bool handlers_installed = false;

// Read by the handler: a lock-free atomic, set before any handler runs.
std::atomic<SignalEnd> signal_end{nullptr};
static_assert(std::atomic<SignalEnd>::is_always_lock_free);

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

RestoreSlot& SlotOf(SettingsOwner owner) {
  return slots[owner == SettingsOwner::Console ? 0 : 1];
}

// Puts back the driver state this program took (low-latency flags,
// exclusive mode); true when there was any. Raw system calls only: it runs
// in the signal handler.
bool ReleaseDriverState() {
  bool released = false;
  if (serial_info_slot.active) {
    ::ioctl(serial_info_slot.fd, TIOCSSERIAL, &serial_info_slot.saved);
    released = true;
  }
  if (exclusive_slot.active) {
    ::ioctl(exclusive_slot.fd, TIOCNXCL);
    released = true;
  }
  return released;
}

// write(2) only: it runs in the signal handler. A line left open (dots, a
// progress line) is ended whether or not a notice follows.
void PrintInterruptNotice(int signal_number, const Output* out) {
  if (out != nullptr && out->MidLine()) {
    (void)!::write(STDOUT_FILENO, "\n", 1);
  }
  if (!notice_slot.active) {
    return;
  }
  if (signal_number != SIGINT && notice_slot.by_signal != nullptr) {
    (void)!::write(STDOUT_FILENO, notice_slot.by_signal, notice_slot.by_signal_length);
    WriteText(SignalName(signal_number));
    WriteText("\n");
    return;
  }
  (void)!::write(STDOUT_FILENO, notice_slot.text, notice_slot.length);
}

// unlink(2) only: it runs in the signal handler. True when any file went.
bool RemoveUnfinishedFiles() {
  bool removed = false;
  for (const FileSlot& slot : file_slots) {
    if (slot.active) {
      ::unlink(slot.path);
      removed = true;
    }
  }
  return removed;
}

extern "C" void RestoreSettingsAndEnd(int signal_number) {
  const RunForSignal* const run = run_for_signal.load();
  PrintInterruptNotice(signal_number, run != nullptr ? run->Out : nullptr);
  // The result record, completed as ended by this signal, counts as
  // something put back: the run then ends with 128 + the signal's number,
  // the status the record names.
  PendingRecord* const record = run != nullptr ? run->Record : nullptr;
  bool restored = record != nullptr && record->WriteForSignal(signal_number);
  restored = RemoveUnfinishedFiles() || restored;
  for (const RestoreSlot& slot : slots) {
    if (slot.active) {
      // tcsetattr is async-signal-safe.
      ::tcsetattr(slot.fd, TCSANOW, &slot.saved);
      restored = true;
    }
  }
  if (ReleaseDriverState()) {
    restored = true;
  }
  if (restored || DumpsCore(signal_number)) {
    if (const SignalEnd end = signal_end.load(); end != nullptr) {
      end(signal_number);
    }
  }
  // Nothing of ours was put back, or no one ends the process after a
  // signal: end the way the signal would have.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void InstallSignalHandlers() {
  if (handlers_installed) {
    return;
  }
  handlers_installed = true;
  struct sigaction action {};
  action.sa_handler = RestoreSettingsAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kRestoreSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  SystemInterface& system = System();
  for (const int signal_number : kRestoreSignals) {
    struct sigaction previous {};
    if (system.SignalAction(signal_number, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;  // nohup and friends asked for this signal to be ignored
    }
    system.SignalAction(signal_number, &action, nullptr);
  }
}

void SetSignalEnd(SignalEnd end) { signal_end.store(end); }

RunHeldForSignal::RunHeldForSignal(const RunForSignal& run) {
  run_for_signal.store(&run);
  if (run.Record != nullptr) {
    InstallSignalHandlers();
  }
}

RunHeldForSignal::~RunHeldForSignal() { run_for_signal.store(nullptr); }

void RememberSettingsToRestore(SettingsOwner owner, int fd, const termios& saved) {
  RestoreSlot& slot = SlotOf(owner);
  slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.fd = fd;
  slot.saved = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.active = 1;
  InstallSignalHandlers();
}

void ForgetSettingsToRestore(SettingsOwner owner) {
  SlotOf(owner).active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::optional<termios> SettingsToRestore(SettingsOwner owner) {
  const RestoreSlot& slot = SlotOf(owner);
  if (!slot.active) return std::nullopt;
  return slot.saved;
}

void RememberSerialInfoToRestore(int fd, const serial_struct& saved) {
  serial_info_slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  serial_info_slot.fd = fd;
  serial_info_slot.saved = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  serial_info_slot.active = 1;
  InstallSignalHandlers();
}

void ForgetSerialInfoToRestore() {
  serial_info_slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::optional<serial_struct> SerialInfoToRestore() {
  if (!serial_info_slot.active) return std::nullopt;
  return serial_info_slot.saved;
}

void RememberExclusivePortToRelease(int fd) {
  exclusive_slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  exclusive_slot.fd = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  exclusive_slot.active = 1;
  InstallSignalHandlers();
}

void RememberInterruptNotice(const char* text, const char* by_signal) {
  notice_slot.active = 0;
  const RunForSignal* const run = run_for_signal.load();
  if (run != nullptr && run->Out != nullptr && run->Out->Level() < 1) {
    return;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  notice_slot.text = text;
  notice_slot.length = std::strlen(text);
  notice_slot.by_signal = by_signal;
  notice_slot.by_signal_length = by_signal != nullptr ? std::strlen(by_signal) : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  notice_slot.active = 1;
  InstallSignalHandlers();
}

void ForgetInterruptNotice() {
  notice_slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

const char* InterruptNoticeInForce() { return notice_slot.active ? notice_slot.text : nullptr; }

InterruptNotice::InterruptNotice(const char* text, const char* by_signal)
    : previous_(InterruptNoticeInForce()),
      previous_by_signal_(notice_slot.active ? notice_slot.by_signal : nullptr) {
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

void ForgetExclusivePortToRelease() {
  exclusive_slot.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RememberFileToRemove(const char* path) {
  for (FileSlot& slot : file_slots) {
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
  for (FileSlot& slot : file_slots) {
    if (slot.active && slot.path == path) {
      slot.active = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }
}

}  // namespace korvane
