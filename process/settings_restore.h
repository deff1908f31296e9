// Puts the console's and the serial port's settings back when the process is
// ended by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT and every other one
// whose default is to end it) while the program has changed them: a
// console left without echo, or a port left raw for the next user, is worse
// than the interrupted run. The saved settings live here, in static storage
// that the signal handler may touch, and nowhere else: the keyboard and the
// port code ask for them when they put them back themselves.
#pragma once

#include <linux/serial.h>
#include <termios.h>

#include <optional>

#include "base/debug_output.h"
#include "record/pending_record.h"

namespace korvane {

enum class SettingsOwner { Console, Port };

// Ends the process after a signal once the handler has put everything back
// (the program's own choice of how, and of the status: korvane's is
// ExitAfterSignal, process/signal_exit.h). Runs inside the
// signal handler: it must be async-signal-safe and should not return.
using SignalEnd = void (*)(int signal_number) noexcept;

// The function that ends the process after a signal. Set once, before
// anything is remembered (the handlers are installed then). With none set,
// or should it return, the signal ends the process as it would have without
// a handler (its default action).
void SetSignalEnd(SignalEnd end);

// Installs the handlers now (each Remember... below does so too).
void InstallSignalHandlers();

// What of the run a signal reaches: the output, whose open line (dots, a
// progress line) the handler ends before its notice and whose level says
// whether a notice is printed at all; and the result record kept ready for
// a signal (record/pending_record.h), which the handler completes and
// writes first, and which counts as something put back. Either may be
// absent.
struct RunForSignal {
  const Output* Out = nullptr;
  PendingRecord* Record = nullptr;
};

// Lends `run` to the signal handler for the holder's lifetime: the one
// pointer the handler follows to storage the run owns. Installs the
// handlers when a record is held. One is held at a time; `run` and what
// it points to outlive the holder.
class RunHeldForSignal {
 public:
  explicit RunHeldForSignal(const RunForSignal& run);
  ~RunHeldForSignal();
  RunHeldForSignal(const RunHeldForSignal&) = delete;
  RunHeldForSignal& operator=(const RunHeldForSignal&) = delete;
};

// Records the settings to write back to `fd` should a signal end the process,
// and installs the handlers on first use (a signal the parent set to be
// ignored stays ignored). Call before changing the settings.
void RememberSettingsToRestore(SettingsOwner owner, int fd, const termios& saved);

// The settings of `owner` are back in place (or its descriptor is closed).
void ForgetSettingsToRestore(SettingsOwner owner);

// The settings remembered for `owner` and not yet forgotten.
std::optional<termios> SettingsToRestore(SettingsOwner owner);

// The port's serial-driver settings as found (before low-latency mode was
// asked for), to be written back at close or should a signal end the
// process.
void RememberSerialInfoToRestore(int fd, const serial_struct& saved);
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
// output level of the run held for signals is 1 or more at the time it is
// remembered. One notice is in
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
inline constexpr int kMostFilesToRemove = 8;
void RememberFileToRemove(const char* path);
void ForgetFileToRemove(const char* path);

}  // namespace korvane
