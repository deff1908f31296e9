#include "console/escape_abort.h"

namespace korvane {

namespace {

constexpr int kEscape = 0x1B;

}  // namespace

void EscapeOnConsole::BeginWatch() {
  // Ctrl-C ends the run here as it always does: the console keeps its signal
  // keys, and the signal handler puts console and port back.
  console_.emplace(system_, SignalKeys::Keep);
}

bool EscapeOnConsole::Requested() { return kbhit(system_) && getch(system_) == kEscape; }

void EscapeOnConsole::EndWatch() { console_.reset(); }

}  // namespace korvane
