// The console keyboard beneath terminal mode and the NXP synchronisation
// loop (kbhit, getch and the settings calls are declared in terminal.h).
#pragma once

namespace korvane {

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
