// The built korvane on a console of its own: a pseudo-terminal that the test
// types into, as a user at a keyboard would. The one console launcher of the
// end-to-end tests; every wait is bounded.
//
//   ConsoleKorvane korvane({"-termonly", device, "115200", "12000"});
//   korvane.Type("\x1b");
//   ProcessResult run = korvane.Finish();
//
// As standard input only (ConsoleRole::Input), standard output and error go
// to pipes and come back in Finish(). As the controlling terminal
// (ConsoleRole::Terminal), korvane writes to the console as well, and keys
// such as Ctrl-C and Ctrl-\ signal it as they would a user's program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace korvane::e2e {

enum class ConsoleRole {
  Input,     // standard input; output and error to pipes
  Terminal,  // controlling terminal, standard input, output and error
};

struct ConsoleOptions {
  std::string directory;   // working directory; empty: the test's own
  bool as_nobody = false;  // run as the unprivileged user "nobody" (tests run as root)
  ConsoleRole role = ConsoleRole::Input;
  unsigned short columns = 0;  // console width; 0: the pseudo-terminal's own
  int output_fd = -1;  // Terminal: standard output and error go here instead (a pipe to "head")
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
  void Signal(int signal_number) const;
  // Waits until standard output (the console's text, for a Terminal) holds
  // `text`, at most `limit`.
  bool WaitForOutput(std::string_view text, milliseconds limit = milliseconds(10000));
  // Waits for the end of the program, at most `limit` (then kills it). For
  // a Terminal, `out` is the console's text.
  ProcessResult Finish(milliseconds limit = milliseconds(20000));
  // What korvane wrote on the console, its CR LF made LF (lone CRs kept).
  [[nodiscard]] std::string Output() const;
  // The console's settings as found before the run, and as they are now.
  [[nodiscard]] const termios& ConsoleBefore() const { return before_; }
  [[nodiscard]] termios ConsoleNow() const;

 private:
  void Collect(int timeout_ms);
  void DrainConsole(milliseconds window);

  ConsoleRole role_;
  int master_ = -1;
  int slave_ = -1;
  int out_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string console_;  // what was read from the console
  ProcessResult result_;
};

// The console as korvane found it: line discipline, input and output
// processing, and the read timing.
void ExpectConsoleRestored(const ConsoleKorvane& korvane);

}  // namespace korvane::e2e
