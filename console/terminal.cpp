// Terminal mode: the target's output goes to standard output (and the log)
// byte for byte, typed keys go to the target as they come, until Escape.
//
// One wait covers the keyboard and the port together, so a key goes out the
// moment it is typed and a pasted line at the speed of the line. Escape
// alone ends the terminal; cursor and function keys also begin with Escape,
// but their terminal sends the whole sequence at once, so an Escape followed
// at once by more bytes is a key for the target.
#include "console/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "base/debug_output.h"
#include "base/output_file.h"
#include "base/result.h"
#include "console/keyboard.h"
#include "os/system_interface.h"
#include "os/unique_fd.h"
#include "os/write_all.h"
#include "serial/port_send.h"
#include "serial/serial_port.h"

namespace korvane {

namespace {

constexpr const char* kLogFileName = "korvane.log";
constexpr unsigned char kEscape = 0x1B;
constexpr std::size_t kTerminalBufferSize = 128;
// How long the rest of an escape sequence may lag behind its Escape: a
// terminal sends a key's sequence in one write, and even a slow remote
// login delivers it within this.
constexpr std::chrono::milliseconds kEscapeSequenceGap{100};

void WriteBytes(SystemInterface& system, int fd, const char* bytes, std::size_t count) {
  WriteAll(system, fd, std::as_bytes(std::span(bytes, count)));
}

class TerminalLoop {
 public:
  TerminalLoop(const TerminalOptions& options, SerialPort& port, UniqueFd& log)
      : options_(options), port_(port), log_(log) {}

  // Runs until Escape or a hang-up of the port; true on a hang-up.
  bool Run() {
    for (;;) {
      // Text the download's last exchange carried over, and target bytes a
      // half-duplex line set aside, are shown before anything new.
      if (port_.HasCarriedInput()) {
        ShowCarried();
        continue;
      }
      if (port_.HasHeldInput()) {
        if (!ShowTargetOutput()) {
          return true;
        }
        continue;
      }
      bool port_ready = false;
      bool key_ready = false;
      const int ready = port_.System().WaitEitherReadable(
          port_.Descriptor(), keyboard_open_ ? STDIN_FILENO : -1,
          escape_pending_ ? static_cast<int>(kEscapeSequenceGap.count()) : -1, port_ready,
          key_ready);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (ready == 0 && escape_pending_) {
        return false;  // Escape alone
      }
      if (port_ready && !ShowTargetOutput()) {
        return true;
      }
      if (key_ready) {
        if (const KeyOutcome outcome = HandleKeys(); outcome != KeyOutcome::GoOn) {
          return outcome == KeyOutcome::HungUp;
        }
      }
    }
  }

 private:
  enum class KeyOutcome { GoOn, Escape, HungUp };

  void Show(const char* bytes, std::size_t count) {
    WriteBytes(port_.System(), STDOUT_FILENO, bytes, count);
    std::fflush(stdout);
    if (log_.IsOpen()) {
      WriteBytes(port_.System(), log_.Get(), bytes, count);
    }
  }

  void ShowCarried() {
    const std::string carried = port_.TakeCarriedText();
    if (!carried.empty()) {
      Show(carried.data(), carried.size());
      return;
    }
    char buffer[kTerminalBufferSize];
    std::uint32_t budget = 0;
    const std::size_t length = port_.ReceiveOnce(std::as_writable_bytes(std::span(buffer)), budget);
    if (length > 0) Show(buffer, length);
  }

  // False when the port hung up.
  bool ShowTargetOutput() {
    char buffer[kTerminalBufferSize];
    int error = 0;
    const std::size_t got = port_.ReadArrived(std::as_writable_bytes(std::span(buffer)), error);
    if (got > 0) {
      Show(buffer, got);
      return true;
    }
    if (error != 0) {
      port_.RecordHangUp(error);
      return false;
    }
    return true;
  }

  KeyOutcome HandleKeys() {
    unsigned char keys[kTerminalBufferSize];
    const ssize_t got = port_.System().Read(STDIN_FILENO, keys, sizeof keys);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      return KeyOutcome::GoOn;
    }
    if (got <= 0) {
      // Once standard input has ended no key can come, Escape included; the
      // target's output is still shown until a signal ends the program.
      keyboard_open_ = false;
      return escape_pending_ ? KeyOutcome::Escape : KeyOutcome::GoOn;
    }
    std::string typed;
    if (escape_pending_) {
      typed.push_back(static_cast<char>(kEscape));  // the start of a sequence
      escape_pending_ = false;
    }
    const auto count = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < count; ++i) {
      if (keys[i] == kEscape && i + 1 == count) {
        escape_pending_ = true;  // alone, unless more follows at once
      } else {
        typed.push_back(static_cast<char>(keys[i]));
      }
    }
    Send(typed);
    return port_.Gone() ? KeyOutcome::HungUp : KeyOutcome::GoOn;
  }

  void Send(const std::string& typed) {
    if (typed.empty()) return;
    if (options_.LocalEcho) {
      WriteBytes(port_.System(), STDOUT_FILENO, typed.data(), typed.size());
      std::fflush(stdout);
    }
    // A key that gives byte 0 is echoed but never sent.
    std::string out;
    for (char c : typed) {
      if (c != '\0') out.push_back(c);
    }
    if (!out.empty()) SendComPortBlock(port_, out.data(), out.size());
  }

  const TerminalOptions& options_;
  SerialPort& port_;
  UniqueFd& log_;
  bool keyboard_open_ = true;
  bool escape_pending_ = false;
};

}  // namespace

Result Terminal(const TerminalOptions& options, SerialPort& port) {
  if (!options.TerminalAfterUpload && !options.TerminalOnly) {
    return Result::Success();
  }
  Output& out = port.Out();
  UniqueFd log;
  if (options.LogFile) {
    // A log that cannot be created is not worth stopping the terminal for;
    // a name that is a link or no regular file is warned about and skipped.
    log = OpenRegularOutputFile(out, port.System(), kLogFileName);
  }

  const SingleKeyConsole single_key(port.System());
  out.Printf(1, "Terminal started (press Escape to abort)\n\n");
  std::fflush(stdout);

  const bool hung_up = TerminalLoop(options, port, log).Run();
  if (hung_up) {
    out.Printf(1, "\nThe serial port hung up.\n");
  }

  out.Printf(1, "\n\nTerminal stopped\n\n");
  std::fflush(stdout);
  return hung_up ? Result::Failure(Reason::TerminalHangUp) : Result::Success();
}

}  // namespace korvane
