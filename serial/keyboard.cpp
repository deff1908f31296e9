// Single-key console input: no line editing, no echo and no signal keys, so
// that every key (Ctrl-C included) goes to the target and Escape can end
// terminal mode at once.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "serial/keyboard.h"
#include "serial/settings_restore.h"
#include "serial/system_interface.h"
#include "serial/terminal.h"

namespace korvane {

namespace {

// The console's settings as PrepareKeyboardTtySettings found them.
termios SavedKeyboardSettings{};
// SavedKeyboardSettings holds settings read from the console and not yet
// written back. Without it a reset would apply an all-zero record, whose
// speed B0 hangs the console up.
bool keyboard_settings_saved = false;

constexpr std::uint32_t kKeyPollUs = 10;

}  // namespace

void PrepareKeyboardTtySettings() {
  if (keyboard_settings_saved) {
    // Already in single-key mode: saving again would record the raw
    // settings as the ones to go back to.
    return;
  }
  if (::tcgetattr(STDIN_FILENO, &SavedKeyboardSettings) != 0) {
    return;  // not a terminal: nothing to change
  }
  termios single_key = SavedKeyboardSettings;
  single_key.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  RememberSettingsToRestore(SettingsOwner::Console, STDIN_FILENO, SavedKeyboardSettings);
  keyboard_settings_saved = true;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &single_key);
}

void ResetKeyboardTtySettings() {
  if (!keyboard_settings_saved) {
    return;
  }
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &SavedKeyboardSettings);
  ForgetSettingsToRestore(SettingsOwner::Console);
  keyboard_settings_saved = false;
}

int kbhit() {
  // A failed wait (standard input closed) also reports a key, so that the
  // caller's getch finds out; see ReadKey.
  return System().WaitReadable(STDIN_FILENO, kKeyPollUs) != 0 ? 1 : 0;
}

KeyRead ReadKey() {
  unsigned char byte = 0;
  const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
  if (got == 1) {
    return {KeyState::Key, byte};
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return {KeyState::NotYet, 0};
  }
  return {KeyState::Ended, 0};
}

int getch() {
  const KeyRead key = ReadKey();
  return key.State == KeyState::Key ? key.Byte : -1;
}

}  // namespace korvane
