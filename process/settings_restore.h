// Puts the console's and the serial port's settings back when the process is
// ended by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT and every other one
// whose default is to end it) while the program has changed them: a
// console left without echo, or a port left raw for the next user, is worse
// than the interrupted run. The saved settings live in the program's
// SignalSnapshot, the storage the signal handler may touch, and nowhere
// else: the keyboard and the port code ask for them when they put them
// back themselves. The handler reaches the snapshot through one pointer,
// set while a SnapshotHeldForSignals lasts; with none held, nothing is
// remembered and a signal ends the process as it would without a handler.
#pragma once

#include <linux/serial.h>
#include <termios.h>

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <optional>

#include "base/debug_output.h"
#include "os/system_interface.h"
#include "record/pending_record.h"

namespace korvane {

enum class SettingsOwner { Console, Port };

// At most this many read-back files are removed on a signal; further ones
// are not.
inline constexpr int kMostFilesToRemove = 8;
// At most this many children of a gang are told of a signal.
inline constexpr int kMostForwardedChildren = 64;

// Ends the process after a signal once the handler has put everything back
// (the program's own choice of how, and of the status: korvane's is
// ExitAfterSignal, process/signal_exit.h). Runs inside the
// signal handler: it must be async-signal-safe and should not return.
using SignalEnd = void (*)(int signal_number) noexcept;

// Everything of the program's that a signal handler touches: the output,
// whose open line (dots, a progress line) the handler ends before its
// notice and whose level says whether a notice is printed at all; how the
// process ends (`end`; with none, or should it return, the signal ends the
// process as it would have without a handler); the result record kept
// ready for a signal (record/pending_record.h), completed and written
// first; the settings, driver state and files to put back; the notice; and
// a gang's children to tell. Made once where the program starts (or by a
// test), and written only through the functions below.
struct SignalSnapshot {
  SignalSnapshot(const Output& out, SystemInterface& system, SignalEnd end)
      : Out(&out), System(&system), End(end) {}
  SignalSnapshot(const SignalSnapshot&) = delete;
  SignalSnapshot& operator=(const SignalSnapshot&) = delete;

  // A slot's fields are complete before `active` is set, and `active` is
  // cleared before they change again.
  struct SettingsSlot {
    volatile std::sig_atomic_t active = 0;
    int fd = -1;
    termios saved{};
  };
  struct SerialInfoSlot {
    volatile std::sig_atomic_t active = 0;
    int fd = -1;
    serial_struct saved{};
  };
  struct ExclusiveSlot {
    volatile std::sig_atomic_t active = 0;
    int fd = -1;
  };
  struct NoticeSlot {
    volatile std::sig_atomic_t active = 0;
    const char* text = nullptr;
    std::size_t length = 0;
    // For a signal other than SIGINT (the console's Ctrl-C), when given:
    // printed with the signal's name behind it instead of `text`.
    const char* by_signal = nullptr;
    std::size_t by_signal_length = 0;
  };
  struct FileSlot {
    volatile std::sig_atomic_t active = 0;
    const char* path = nullptr;
  };

  const Output* Out;
  // What installs the handlers; the handler itself calls the system directly.
  SystemInterface* System;
  SignalEnd End;
  PendingRecord* Record = nullptr;
  SettingsSlot Settings[2];
  SerialInfoSlot SerialInfo;
  ExclusiveSlot Exclusive;
  NoticeSlot Notice;
  FileSlot Files[kMostFilesToRemove];
  // A gang's parent passes signals on to these (process/forward_signals.h).
  pid_t Children[kMostForwardedChildren] = {};
  volatile std::sig_atomic_t ChildCount = 0;
  volatile std::sig_atomic_t LastForwarded = 0;
  bool HandlersInstalled = false;
};

// Lends `snapshot` to the signal handlers for the holder's lifetime: the
// one pointer they follow, to storage the program owns. One is held at a
// time; `snapshot` outlives the holder.
class SnapshotHeldForSignals {
 public:
  explicit SnapshotHeldForSignals(SignalSnapshot& snapshot);
  ~SnapshotHeldForSignals();
  SnapshotHeldForSignals(const SnapshotHeldForSignals&) = delete;
  SnapshotHeldForSignals& operator=(const SnapshotHeldForSignals&) = delete;
};

// The snapshot held, or null: for the handlers and the functions below.
SignalSnapshot* SnapshotForSignals();

// Installs the handlers now (each Remember... below does so too).
void InstallSignalHandlers();

// The run's result record, kept ready for a signal in the snapshot held:
// while lent, a signal that ends the process has the handler complete and
// write it first, and it counts as something put back. Installs the
// handlers. `record` outlives the lender.
class RecordLentForSignals {
 public:
  explicit RecordLentForSignals(PendingRecord& record);
  ~RecordLentForSignals();
  RecordLentForSignals(const RecordLentForSignals&) = delete;
  RecordLentForSignals& operator=(const RecordLentForSignals&) = delete;
};

// Records the settings to write back to `fd` should a signal end the process,
// and installs the handlers on first use (a signal the parent set to be
// ignored stays ignored). Call before changing the settings. False, and
// nothing recorded, while no snapshot is held: whoever has no other copy
// must then leave the settings alone.
[[nodiscard]] bool RememberSettingsToRestore(SettingsOwner owner, int fd, const termios& saved);

// The settings of `owner` are back in place (or its descriptor is closed).
void ForgetSettingsToRestore(SettingsOwner owner);

// The settings remembered for `owner` and not yet forgotten.
std::optional<termios> SettingsToRestore(SettingsOwner owner);

// The port's serial-driver settings as found (before low-latency mode was
// asked for), to be written back at close or should a signal end the
// process.
// False, and nothing recorded, while no snapshot is held.
[[nodiscard]] bool RememberSerialInfoToRestore(int fd, const serial_struct& saved);
void ForgetSerialInfoToRestore();
std::optional<serial_struct> SerialInfoToRestore();

// The port is held in exclusive use (TIOCEXCL), which outlives the process
// while anyone else keeps the device open: a signal ending the process lets
// it go. (The advisory lock goes with the process by
// itself.)
void RememberExclusivePortToRelease(int fd);
void ForgetExclusivePortToRelease();

// A notice for the user should a signal end the process from now on (what
// the interruption leaves behind), printed on standard output on a fresh
// line before the settings are put back. `text` must be a string literal
// (or outlive the notice) and end with a line feed. Printed only when the
// output level is 1 or more at the time it is remembered. One notice is in
// force at a time; remembering another replaces it. New code holds an
// InterruptNotice (below) rather than calling these by hand.
// With `by_signal`, a signal other than SIGINT (Ctrl-C) prints that text
// followed by the signal's name and a line feed instead ("Synchronisation
// ended by " + "SIGTERM"): the user did not stop the run, the signal did.
// Either way an open line (dots, a progress line) is ended first.
void RememberInterruptNotice(const char* text, const char* by_signal = nullptr);
void ForgetInterruptNotice();

// The notice in force, or null.
const char* InterruptNoticeInForce();

// Holds a notice (see RememberInterruptNotice) for its lifetime: in force
// from construction, and at destruction the notice that was in force before
// it (usually none) is back. Move-only; a moved-from holder does nothing.
class InterruptNotice {
 public:
  explicit InterruptNotice(const char* text, const char* by_signal = nullptr);
  ~InterruptNotice();
  InterruptNotice(InterruptNotice&& other) noexcept;
  InterruptNotice& operator=(InterruptNotice&&) = delete;
  InterruptNotice(const InterruptNotice&) = delete;
  InterruptNotice& operator=(const InterruptNotice&) = delete;

  // Another text from now on (the run has gone a step further), under the
  // same rules as the first, and for every signal.
  void Change(const char* text);

 private:
  const char* previous_;
  const char* previous_by_signal_;
  bool held_ = true;
};

// A file the run created and has not filled yet (a read-back file): should
// a signal end the process from now on, it is removed, so that no empty or
// partial file is taken for the real thing. `path` must outlive the
// remembrance (a command-line argument). At most kMostFilesToRemove at a
// time; further ones are not removed on a signal.
void RememberFileToRemove(const char* path);
void ForgetFileToRemove(const char* path);

}  // namespace korvane
