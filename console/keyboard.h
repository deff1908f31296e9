// The console keyboard beneath terminal mode and the NXP synchronisation
// loop: single-key mode, and keys read one at a time.
#pragma once

namespace korvane {

class SystemInterface;

enum class SignalKeys {
  ToTarget,  // terminal mode: Ctrl-C and its kind are keys for the target
  Keep,      // synchronisation: Ctrl-C still interrupts the program
};

// Single-key console input for the lifetime of this object: no line
// editing, no echo, so that Escape can end terminal mode or the
// synchronisation at once. With SignalKeys::ToTarget the signal keys are
// plain keys too (every key, Ctrl-C included, goes to the target). Changes
// nothing when standard input is no terminal; when the console is already
// in single-key mode it is left to whoever set it. The settings as found
// are back at destruction, or earlier with Restore(). Move-only; a
// moved-from guard does nothing.
class SingleKeyConsole {
 public:
  explicit SingleKeyConsole(SystemInterface& system, SignalKeys signal_keys = SignalKeys::ToTarget);
  ~SingleKeyConsole();
  SingleKeyConsole(SingleKeyConsole&& other) noexcept;
  SingleKeyConsole& operator=(SingleKeyConsole&&) = delete;
  SingleKeyConsole(const SingleKeyConsole&) = delete;
  SingleKeyConsole& operator=(const SingleKeyConsole&) = delete;

  // Puts the settings back now (before a stage that may end the process,
  // which skips destructors); the destructor then has nothing to do.
  void Restore();

 private:
  SystemInterface* system_;
  bool set_;  // this guard changed the settings and has not put them back
};

// The same by hand, for code not yet holding a SingleKeyConsole: the first
// sets single-key mode (nothing when it is set already), the second puts
// the settings back as the first found them.
void PrepareKeyboardTtySettings(SystemInterface& system,
                                SignalKeys signal_keys = SignalKeys::ToTarget);
void ResetKeyboardTtySettings(SystemInterface& system);

// True when a key (or the end of input) is waiting on standard input.
bool kbhit(SystemInterface& system);

// One byte from standard input, or -1 when none was read.
int getch(SystemInterface& system);

enum class KeyState {
  Key,     // a byte was read
  NotYet,  // the read was interrupted or would block; try again later
  Ended,   // standard input is at its end or unreadable: no key will come
};

struct KeyRead {
  KeyState State;
  unsigned char Byte;  // valid when State is Key
};

// One byte from standard input, like getch, but telling an ended input from
// a read that merely delivered nothing this time.
KeyRead ReadKey(SystemInterface& system);

}  // namespace korvane
