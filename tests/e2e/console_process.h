// The built korvane on a console of its own: standard input is the slave of
// a pseudo-terminal that the test types into, as a user at a keyboard
// would; standard output and error are collected. Every wait is bounded.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace korvane::e2e {

struct ConsoleOptions {
  std::string directory;    // working directory; empty: the test's own
  bool as_nobody = false;   // run as the unprivileged user "nobody" (tests run as root)
};

class ConsoleKorvane {
 public:
  ConsoleKorvane(const std::vector<std::string>& arguments, ConsoleOptions options = {});
  ~ConsoleKorvane();
  ConsoleKorvane(const ConsoleKorvane&) = delete;
  ConsoleKorvane& operator=(const ConsoleKorvane&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  // Keys as the console delivers them, in one write.
  void Type(std::string_view keys) const;
  // Waits until standard output holds `text`, at most `limit`.
  bool WaitForOutput(std::string_view text, milliseconds limit = milliseconds(10000));
  // Waits for the end of the program, at most `limit` (then kills it).
  ProcessResult Finish(milliseconds limit = milliseconds(20000));
  // The console's settings as found before the run, and as they are now.
  [[nodiscard]] const termios& ConsoleBefore() const { return before_; }
  [[nodiscard]] termios ConsoleNow() const;

 private:
  void Collect(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;
  int out_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  ProcessResult result_;
};

}  // namespace korvane::e2e
