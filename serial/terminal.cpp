// Terminal mode: the target's output goes to standard output (and the log)
// byte for byte, typed keys go to the target one by one, until Escape.
#include "serial/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <span>

#include "base/debug_output.h"
#include "base/output_file.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "serial/keyboard.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr const char* kLogFileName = "korvane.log";
constexpr unsigned char kEscape = 0x1B;
constexpr std::size_t kTerminalBufferSize = 128;
constexpr std::uint32_t kReceiveTimeoutMs = 200;

// A port whose device went away (a USB adapter unplugged, a pseudo-terminal
// whose other side closed) reports a hang-up; every read then fails at once
// and nothing can arrive any more.
bool PortHungUp(int fd) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void WriteBytes(int fd, const char* bytes, std::size_t count) {
  WriteAll(fd, std::as_bytes(std::span(bytes, count)));
}

}  // namespace

void Terminal(const TerminalOptions& options, SerialPort& port) {
  if (!options.TerminalAfterUpload && !options.TerminalOnly) {
    return;
  }
  UniqueFd log;
  if (options.LogFile) {
    // A log that cannot be created is not worth stopping the terminal for;
    // a name that is a link or no regular file is warned about and skipped.
    log = OpenRegularOutputFile(kLogFileName);
  }

  PrepareKeyboardTtySettings();
  DebugPrintf(1, "Terminal started (press Escape to abort)\n\n");
  std::fflush(stdout);

  char buffer[kTerminalBufferSize];
  // Once standard input has ended no key can come, Escape included; the
  // target's output is still shown until a signal ends the program.
  bool keyboard_open = true;
  for (;;) {
    std::size_t length = 0;
    ReceiveComPort(port, buffer, kTerminalBufferSize - 1, length, 0, kReceiveTimeoutMs);
    if (length > 0) {
      WriteBytes(STDOUT_FILENO, buffer, length);
      std::fflush(stdout);
      if (log.IsOpen()) {
        WriteBytes(log.Get(), buffer, length);
      }
    } else if (PortHungUp(port.SerialFd)) {
      DebugPrintf(1, "\nThe serial port hung up.\n");
      break;
    }

    if (!keyboard_open || !kbhit()) {
      continue;
    }
    const KeyRead key = ReadKey();
    if (key.State == KeyState::Ended) {
      keyboard_open = false;
      continue;
    }
    if (key.State == KeyState::NotYet) {
      continue;
    }
    if (key.Byte == kEscape) {
      break;
    }
    buffer[0] = static_cast<char>(key.Byte);
    buffer[1] = '\0';
    if (options.LocalEcho) {
      WriteBytes(STDOUT_FILENO, buffer, 1);
    }
    // A key that gives byte 0 is an empty text: nothing goes out.
    SendComPort(port, buffer);
  }

  DebugPrintf(1, "\n\nTerminal stopped\n\n");
  std::fflush(stdout);
  ResetKeyboardTtySettings();
}

}  // namespace korvane
