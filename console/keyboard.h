// The console keyboard beneath terminal mode and the NXP synchronisation
// loop: single-key mode, and keys read one at a time.
#pragma once

namespace korvane {

enum class SignalKeys {
  ToTarget,  // terminal mode: Ctrl-C and its kind are keys for the target
  Keep,      // synchronisation: Ctrl-C still interrupts the program
};

// Single-key console input: no line editing, no echo, so that Escape can
// end terminal mode or the synchronisation at once. With SignalKeys::ToTarget
// the signal keys are plain keys too (every key, Ctrl-C included, goes to
// the target). Does nothing when standard input is no terminal or is
// already in single-key mode.
void PrepareKeyboardTtySettings(SignalKeys signal_keys = SignalKeys::ToTarget);

// Puts the console's settings back as PrepareKeyboardTtySettings found them.
void ResetKeyboardTtySettings();

// True when a key (or the end of input) is waiting on standard input.
bool kbhit();

// One byte from standard input, or -1 when none was read.
int getch();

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
KeyRead ReadKey();

}  // namespace korvane
