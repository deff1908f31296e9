#include "console/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/wait_units.h"
#include "os/system_interface.h"
#include "process/settings_restore.h"

namespace korvane {

namespace {

// A look at the keyboard rather than a wait: the callers loop on it.
constexpr std::chrono::microseconds kKeyPoll{10};

// True when this call changed the settings (and so owns putting them back).
bool EnterSingleKeyMode(SystemInterface& system, SignalKeys signal_keys) {
  if (SettingsToRestore(SettingsOwner::Console)) {
    // Already in single-key mode: saving again would record the raw
    // settings as the ones to go back to.
    return false;
  }
  termios saved{};
  if (system.GetTerminalSettings(STDIN_FILENO, saved) != 0) {
    return false;  // not a terminal: nothing to change
  }
  termios single_key = saved;
  single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  if (signal_keys == SignalKeys::ToTarget) {
    single_key.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  if (!RememberSettingsToRestore(SettingsOwner::Console, STDIN_FILENO, saved)) {
    return false;  // nowhere to keep them: the console stays as it is
  }
  system.SetTerminalSettings(STDIN_FILENO, TCSADRAIN, single_key);
  return true;
}

}  // namespace

// The console's settings as found are kept with the signal handler's, the
// one place that outlives a signal; only settings read from the console are
// ever written back (an all-zero record, whose speed B0 hangs the console
// up, never is).
void PrepareKeyboardTtySettings(SystemInterface& system, SignalKeys signal_keys) {
  EnterSingleKeyMode(system, signal_keys);
}

void ResetKeyboardTtySettings(SystemInterface& system) {
  const std::optional<termios> saved = SettingsToRestore(SettingsOwner::Console);
  if (!saved) {
    return;
  }
  system.SetTerminalSettings(STDIN_FILENO, TCSADRAIN, *saved);
  ForgetSettingsToRestore(SettingsOwner::Console);
}

SingleKeyConsole::SingleKeyConsole(SystemInterface& system, SignalKeys signal_keys)
    : system_(&system), set_(EnterSingleKeyMode(system, signal_keys)) {}

SingleKeyConsole::~SingleKeyConsole() { Restore(); }

SingleKeyConsole::SingleKeyConsole(SingleKeyConsole&& other) noexcept
    : system_(other.system_), set_(std::exchange(other.set_, false)) {}

void SingleKeyConsole::Restore() {
  if (std::exchange(set_, false)) {
    ResetKeyboardTtySettings(*system_);
  }
}

bool kbhit(SystemInterface& system) {
  // A failed wait (standard input closed) also reports a key, so that the
  // caller's getch finds out; see ReadKey.
  return system.WaitReadable(STDIN_FILENO, WholeMicroseconds(kKeyPoll)) != 0;
}

KeyRead ReadKey(SystemInterface& system) {
  unsigned char byte = 0;
  const ssize_t got = system.Read(STDIN_FILENO, &byte, 1);
  if (got == 1) {
    return {KeyState::Key, byte};
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return {KeyState::NotYet, 0};
  }
  return {KeyState::Ended, 0};
}

int getch(SystemInterface& system) {
  const KeyRead key = ReadKey(system);
  return key.State == KeyState::Key ? key.Byte : -1;
}

}  // namespace korvane
