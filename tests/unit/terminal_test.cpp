/*
 * Runs the interactive terminal in a child process against two pseudo-terminals, one acting as the
 * console and one as the serial port. The test drives both master ends, playing the user and the
 * target. TerminalSession starts the child, which closes the masters, points standard input at the
 * console slave, /dev/null or a pipe, opens the port at 115200 and calls Terminal. The parent
 * types keys, writes target output, waits for text on the child's stdout, and finally collects the
 * exit status, stdout and stderr. The tests check the screen, the port, the log file, exit codes
 * and restored terminal settings. The keyboard helpers and the standard-descriptor guard are also
 * tested on their own.
 */
#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/debug_output.h"
#include "base/status.h"
#include "console/keyboard.h"
#include "nxp/isp/answer_lines.h"
#include "os/system_interface.h"
#include "process/settings_restore.h"
#include "process/signal_exit.h"
#include "process/standard_descriptors.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/unit/fake_system.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testing::ChildProcess;
using testing::ChildResult;
using testing::PtyPair;
using testing::RecordingSystem;
using testing::RunInChild;
using testing::ScopedTempDir;

// This is the child's first output from Terminal. WaitStarted waits for it, so keys are typed only
// once the terminal is running.
constexpr const char* kStarted = "Terminal started (press Escape to abort)\n\n";
constexpr const char* kStopped = "\n\nTerminal stopped\n\n";

enum class Console { Pty, DevNull, Pipe };

// The flags are bytes, turned into bools with != 0 in ChildBody. Each setter returns *this, so a
// test builds its options in one chained expression.
struct SessionOptions {
  std::uint8_t local_echo = 0;
  std::uint8_t log_file = 0;
  std::uint8_t terminal_only = 1;
  std::uint8_t after_upload = 0;
  Console console = Console::Pty;
  bool real_waits = false;  // the real half-second port wait instead of a short one
  // Runs in the child after the port is open, before the terminal starts.
  std::function<void(SerialPort&)> before;
  std::optional<std::string> old_log;  // a "korvane.log" left by an earlier run

  SessionOptions& Echo(std::uint8_t on = 1) { local_echo = on; return *this; }
  SessionOptions& Log(std::uint8_t on = 1) { log_file = on; return *this; }
  SessionOptions& Flags(std::uint8_t only, std::uint8_t after) {
    terminal_only = only;
    after_upload = after;
    return *this;
  }
  SessionOptions& From(Console kind) { console = kind; return *this; }
  SessionOptions& RealWaits() { real_waits = true; return *this; }
  SessionOptions& OldLog(std::string content) {
    old_log = std::move(content);
    return *this;
  }
  SessionOptions& Before(std::function<void(SerialPort&)> action) {
    before = std::move(action);
    return *this;
  }
};

// Notes every look at the keyboard on standard error as one "K", as it
// happens, so the count survives a child ended by a signal.
class KeyPollTally : public RecordingSystem {
 public:
  using RecordingSystem::RecordingSystem;
  // Only waits on standard input are marked; port waits pass through uncounted. The mark is
  // written before the real wait, so a child stopped inside the wait still counts it.
  int WaitReadable(int fd, std::uint32_t timeout_us) override {
    if (fd == STDIN_FILENO) {
      ssize_t ignored = ::write(STDERR_FILENO, "K", 1);
      (void)ignored;
    }
    return RecordingSystem::WaitReadable(fd, timeout_us);
  }
};

// A terminal session in a child process: standard input is the slave of a
// console pseudo-terminal (or /dev/null, or a pipe), the port is the slave of
// a second one, and the test plays both the user (console master) and the
// target (port master). The child works in a temporary directory, where the
// log is written.
class TerminalSession {
 public:
  // The pipe must exist before the child starts so that both ends are inherited. Both slaves'
  // settings are saved before the child can change them. The old log is written before the child
  // can open it. Afterwards the parent closes the read end, so that only the child reads keys.
  explicit TerminalSession(SessionOptions options) : options_(std::move(options)) {
    if (options_.console == Console::Pipe && ::pipe(console_pipe_) != 0) {
      throw std::runtime_error("pipe failed");
    }
    original_console_ = console_.SlaveSettings();
    original_port_ = port_.SlaveSettings();
    if (options_.old_log) {
      directory_.Write("korvane.log", *options_.old_log);
    }
    child_ = std::make_unique<ChildProcess>([this] { return ChildBody(); });
    if (options_.console == Console::Pipe) {
      ::close(console_pipe_[0]);
    }
  }
  // Closing the write end gives a child still reading keys end of input.
  ~TerminalSession() {
    if (options_.console == Console::Pipe) {
      CloseKeyboard();
    }
  }

  bool WaitStarted() { return child_->WaitForStdout(kStarted); }
  bool WaitForOutput(const std::string& text) { return child_->WaitForStdout(text); }
  void Type(const std::string& keys) {
    if (options_.console == Console::Pipe) {
      ssize_t ignored = ::write(console_pipe_[1], keys.data(), keys.size());
      (void)ignored;
    } else {
      console_.PeerWrite(keys);
    }
  }
  // Setting the end to -1 makes a later call, such as from the destructor after a test already
  // closed it, do nothing.
  void CloseKeyboard() {
    if (console_pipe_[1] >= 0) {
      ::close(console_pipe_[1]);
      console_pipe_[1] = -1;
    }
  }
  void Signal(int signal_number) { ::kill(child_->Pid(), signal_number); }
  ChildResult Finish() { return child_->Collect(); }

  PtyPair& Console() { return console_; }
  PtyPair& Port() { return port_; }
  const ScopedTempDir& Directory() const { return directory_; }
  const termios& OriginalConsole() const { return original_console_; }
  const termios& OriginalPort() const { return original_port_; }

 private:
  // Runs in the child, and its return value is the child's exit status. Status 100 means the
  // temporary directory could not be entered.
  int ChildBody() {
    korvane::Output out;
    // The test alone plays user and target: a master kept open here would
    // hide the target going away.
    ::close(console_.Master());
    ::close(port_.Master());
    if (options_.console == Console::Pty) {
      ::dup2(console_.Slave(), STDIN_FILENO);
    } else if (options_.console == Console::DevNull) {
      ::close(STDIN_FILENO);
      EnsureStandardDescriptorsOpen();
    } else {
      ::dup2(console_pipe_[0], STDIN_FILENO);
      ::close(console_pipe_[1]);
    }
    // Entering the temporary directory makes the log land where Directory().Read finds it.
    if (::chdir(directory_.Path().c_str()) != 0) {
      return 100;
    }
    // A signal ends the child as it ends the program (front/command_line.cpp).
    KeyPollTally system(options_.real_waits ? UINT32_MAX : 20000);
    // While `held` lives, a signal restores the saved console and port settings and exits with
    // kExitSignalBase plus the signal number, as the signal tests check.
    SignalSnapshot snapshot(out, system, ExitAfterSignal);
    const SnapshotHeldForSignals held(snapshot);
    PortOptions port_options;
    // The name points into `port_`, which outlives the open.
    port_options.SerialPortName = port_.SlavePath().c_str();
    port_options.BaudRateText = "115200";
    TerminalOptions terminal;
    terminal.LocalEcho = options_.local_echo != 0;
    terminal.LogFile = options_.log_file != 0;
    terminal.TerminalOnly = options_.terminal_only != 0;
    terminal.TerminalAfterUpload = options_.after_upload != 0;
    out.SetLevel(1);
    SerialPort port{out, system};
    // An open failure becomes the child's exit status, before any terminal output.
    if (const Result opened = port.Open(port_options); opened.Failed()) {
      return opened.ExitStatus();
    }
    // The hook runs after the open and before Terminal, so it can use the port as a download would
    // have just before.
    if (options_.before) {
      options_.before(port);
    }
    const Result result = Terminal(terminal, port);
    // The port is closed whatever Terminal returned, and that result is still what ends the child.
    port.Close();
    return result.ExitStatus();
  }

  SessionOptions options_;
  PtyPair console_;
  PtyPair port_;
  ScopedTempDir directory_;
  // -1 marks an end that is unused or already closed.
  int console_pipe_[2] = {-1, -1};
  termios original_console_{};
  termios original_port_{};
  std::unique_ptr<ChildProcess> child_;
};

// Compares only the flag words and VMIN/VTIME; speeds and the other control characters are not
// compared.
void ExpectSameSettings(const termios& actual, const termios& expected) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
  EXPECT_EQ(actual.c_cc[VMIN], expected.c_cc[VMIN]);
  EXPECT_EQ(actual.c_cc[VTIME], expected.c_cc[VTIME]);
}

// The old log is longer than the new one. With logging, the file must hold exactly the new text,
// so it is replaced rather than overwritten in place. Without logging, it must be left untouched.
TEST(TerminalTest, KeysGoToTheTargetAndItsOutputToTheScreenAndTheLog) {
  struct Row {
    const char* name;
    std::uint8_t local_echo;
    std::uint8_t log_file;
  };
  constexpr Row kRows[] = {
      {"plain", 0, 0}, {"local echo", 1, 0}, {"log", 0, 1}, {"local echo and log", 1, 1}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TerminalSession session(SessionOptions().Echo(row.local_echo).Log(row.log_file).OldLog(
        "an older session's log, longer than this one"));
    ASSERT_TRUE(session.WaitStarted());

    // The control byte and 0xFF show that target bytes reach the screen unchanged.
    session.Port().PeerWrite("hello\r\n\x01\xFF");
    ASSERT_TRUE(session.WaitForOutput("hello\r\n\x01\xFF"));
    session.Type("a");
    EXPECT_EQ(session.Port().PeerRead(1), "a");
    // A target that echoes: with local echo the key shows twice.
    session.Port().PeerWrite("a");
    // The literal is split because "\xFFa" would parse as one hex escape. Anchoring on the 0xFF
    // also makes the wait match this echo and not an earlier "a".
    ASSERT_TRUE(session.WaitForOutput(row.local_echo ? "aa" : "\xFF" "a"));
    session.Type("\x03");  // Ctrl-C is an ordinary key here
    EXPECT_EQ(session.Port().PeerRead(1), "\x03");
    session.Type("\x1b");
    const ChildResult result = session.Finish();

    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    const std::string echo_a = row.local_echo ? "a" : "";
    const std::string echo_c = row.local_echo ? "\x03" : "";
    // A local echo appears as soon as the key is typed. Ctrl-C is echoed only locally, since this
    // target echoes nothing but "a". Escape is never shown.
    EXPECT_EQ(result.Stdout, kStarted + "hello\r\n\x01\xFF"s + echo_a + "a" + echo_c + kStopped);
    if (row.log_file) {
      // The log holds only what the target sent, without local echoes.
      EXPECT_EQ(session.Directory().Read("korvane.log"), "hello\r\n\x01\xFF" "a");
    } else {
      EXPECT_EQ(session.Directory().Read("korvane.log"),
                "an older session's log, longer than this one");
    }
    // After Ctrl-C the port received nothing more, so the ending Escape was not sent to it.
    EXPECT_EQ(session.Port().PeerReadUntilQuiet(), "");
    ExpectSameSettings(session.Console().SlaveSettings(), session.OriginalConsole());
    ExpectSameSettings(session.Port().SlaveSettings(), session.OriginalPort());
  }
}

TEST(TerminalTest, LogIsCreatedReadableAndWritableForAll) {
  // The child starts inside the constructor and inherits a zero umask. The file mode therefore
  // shows exactly what the terminal asks for. The parent's umask is restored right after.
  const mode_t old_mask = ::umask(0);
  TerminalSession session(SessionOptions().Log());
  ::umask(old_mask);
  ASSERT_TRUE(session.WaitStarted());
  session.Type("\x1b");
  EXPECT_EQ(session.Finish().ExitStatus, 0);
  struct stat status {};
  ASSERT_EQ(::stat((session.Directory().Path() / "korvane.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666U);
}

// Escape as the first key ends the session at once, and nothing is echoed or sent, even with local
// echo on.
TEST(TerminalTest, EscapeFirstSendsNothing) {
  TerminalSession session(SessionOptions().Echo());
  ASSERT_TRUE(session.WaitStarted());
  session.Type("\x1b");
  const ChildResult result = session.Finish();
  EXPECT_EQ(result.Stdout, std::string(kStarted) + kStopped);
  EXPECT_EQ(session.Port().PeerReadUntilQuiet(), "");
}

// Cursor and function keys arrive as one burst that begins with Escape:
// the whole sequence goes to the target and the terminal goes on; only an
// Escape with nothing right behind it ends it.
TEST(TerminalTest, EscapeSequencesGoToTheTargetAndALoneEscapeEnds) {
  TerminalSession session(SessionOptions().Echo());
  ASSERT_TRUE(session.WaitStarted());
  session.Type("\x1b[A");  // cursor up on most consoles
  // The three bytes arrive as one burst, so they are forwarded as a sequence instead of the Escape
  // ending the session.
  EXPECT_EQ(session.Port().PeerRead(3), "\x1b[A");
  session.Type("x\x1b" "OP");  // a key, then F1 in one burst
  EXPECT_EQ(session.Port().PeerRead(4), "x\x1bOP");
  session.Type("\x1b");
  const ChildResult result = session.Finish();
  EXPECT_EQ(result.ExitStatus, 0);
  // With local echo on, the forwarded sequences are echoed on the screen as well.
  EXPECT_EQ(result.Stdout, kStarted + "\x1b[Ax\x1bOP"s + kStopped);
  EXPECT_EQ(session.Port().PeerReadUntilQuiet(), "");
}

// PeerRead(1) returning "z" shows that the NUL byte never reached the port, even though the screen
// shows it.
TEST(TerminalTest, KeyOfByteZeroIsEchoedButNotSent) {
  TerminalSession session(SessionOptions().Echo());
  ASSERT_TRUE(session.WaitStarted());
  session.Type(std::string(1, '\0'));
  session.Type("z");
  EXPECT_EQ(session.Port().PeerRead(1), "z");
  session.Type("\x1b");
  const ChildResult result = session.Finish();
  EXPECT_EQ(result.Stdout, kStarted + "\0z"s + kStopped);
}

// The hook plays the end of a download. It prints "ready", then polls the port until one read
// returns something. The parent writes "0\r\ncarried", of which the hook's read takes the line,
// leaving "carried" buffered for the terminal to show and log first.
TEST(TerminalTest, TextCarriedFromTheLastExchangeShowsFirst) {
  TerminalSession session(SessionOptions().Log().Before([](SerialPort& port) {
                             // The download's last exchange read one line;
                             // the target had already sent more.
                             const char ready[] = "ready\n";
                             ssize_t ignored = ::write(STDOUT_FILENO, ready, sizeof ready - 1);
                             (void)ignored;
                             char answer[128];
                             std::size_t length = 0;
                             // Up to 500 attempts, stopping at the first read that returns any
                             // bytes.
                             for (int attempt = 0; attempt < 500 && length == 0; ++attempt) {
                               ReceiveComPort(port, answer, 127, length, 1, 5000);
                             }
                           }));
  // The parent waits for "ready" before writing, so the hook is already reading when the bytes
  // arrive.
  ASSERT_TRUE(session.WaitForOutput("ready\n"));
  session.Port().PeerWrite("0\r\ncarried");
  ASSERT_TRUE(session.WaitStarted());
  session.Port().PeerWrite(" and new");
  ASSERT_TRUE(session.WaitForOutput(" and new"));
  session.Type("\x1b");
  const ChildResult result = session.Finish();
  EXPECT_EQ(result.Stdout, "ready\n"s + kStarted + "carried and new" + kStopped);
  EXPECT_EQ(session.Directory().Read("korvane.log"), "carried and new");
}

// With neither terminal flag set, Terminal returns 0 at once. It prints nothing, creates no log
// even with Log set, and leaves the console alone.
TEST(TerminalTest, WithoutTerminalOptionsNothingHappens) {
  TerminalSession session(SessionOptions().Log().Flags(0, 0));
  const ChildResult result = session.Finish();
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(session.Directory().Read("korvane.log"), std::nullopt);
  ExpectSameSettings(session.Console().SlaveSettings(), session.OriginalConsole());
}

// TerminalAfterUpload alone is enough to start the terminal.
TEST(TerminalTest, AfterUploadRunsTheTerminalToo) {
  TerminalSession session(SessionOptions().Flags(0, 1));
  ASSERT_TRUE(session.WaitStarted());
  session.Type("\x1b");
  EXPECT_EQ(session.Finish().Stdout, std::string(kStarted) + kStopped);
}

// Standard input that ends (a closed pipe, /dev/null) stops the key polling;
// the target's output still shows and is logged, with the real half-second
// port waits (no spinning), until a signal ends the program.
TEST(TerminalTest, EndedStandardInputKeepsShowingTheTargetUntilASignal) {
  for (const Console console : {Console::Pipe, Console::DevNull}) {
    SCOPED_TRACE(console == Console::Pipe ? "pipe" : "/dev/null");
    TerminalSession session(SessionOptions().Log().From(console).RealWaits());
    ASSERT_TRUE(session.WaitStarted());
    // One key first shows that the pipe works as a keyboard before it ends.
    if (console == Console::Pipe) {
      session.Type("k");
      EXPECT_EQ(session.Port().PeerRead(1), "k");
      session.CloseKeyboard();
    }
    session.Port().PeerWrite("one");
    ASSERT_TRUE(session.WaitForOutput("one"));
    session.Port().PeerWrite(" two");
    ASSERT_TRUE(session.WaitForOutput(" two"));
    // The log is written right behind the screen.
    for (int i = 0; i < 5000 && session.Directory().Read("korvane.log") != "one two"; ++i) {
      ::usleep(1000);
    }
    // With no keyboard, Escape is impossible, so the signal is what ends the session.
    session.Signal(SIGTERM);
    const ChildResult result = session.Finish();
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, kExitSignalBase + SIGTERM);
    EXPECT_EQ(session.Directory().Read("korvane.log"), "one two");
    // A look at the keyboard per half-second pass until the input ended,
    // none after: thousands would mean a spin.
    EXPECT_LT(result.Stderr.size(), 20U) << result.Stderr.size() << " looks at the keyboard";
    ExpectSameSettings(session.Port().SlaveSettings(), session.OriginalPort());
  }
}

TEST(TerminalTest, SignalsRestoreConsoleAndPortAndEndWith128PlusTheSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TerminalSession session((SessionOptions()));
    ASSERT_TRUE(session.WaitStarted());
    // Confirms the terminal had put the console in single-key mode, so the restore checked below
    // is a real change back.
    ASSERT_EQ(session.Console().SlaveSettings().c_lflag & ICANON, 0U);
    session.Signal(signal_number);
    const ChildResult result = session.Finish();
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, kExitSignalBase + signal_number);
    ExpectSameSettings(session.Console().SlaveSettings(), session.OriginalConsole());
    ExpectSameSettings(session.Port().SlaveSettings(), session.OriginalPort());
  }
}

TEST(TerminalTest, TargetThatGoesAwayEndsTheTerminal) {
  TerminalSession session((SessionOptions()));
  ASSERT_TRUE(session.WaitStarted());
  session.Port().PeerWrite("bye");
  ASSERT_TRUE(session.WaitForOutput("bye"));
  // Closing the port's master is the target hanging up. The terminal reports it, exits with
  // kExitTerminalHangUp, and still restores the console.
  session.Port().CloseMaster();
  const ChildResult result = session.Finish();
  EXPECT_EQ(result.ExitStatus, kExitTerminalHangUp);
  EXPECT_EQ(result.Stdout, kStarted + "bye\nThe serial port hung up.\n"s + kStopped);
  ExpectSameSettings(session.Console().SlaveSettings(), session.OriginalConsole());
}

// The keyboard operations on their own, with standard input redirected in a
// child. The child prints what it saw; the parent compares.
class KeyboardTest : public ::testing::Test {
 protected:
  // The console's settings are kept for a signal as the program keeps them.
  Output out;
  PosixSystem system_;
  // Declared after `out` and `system_`, so both are built first. `held_` in turn follows
  // `snapshot_`. No exit handler is passed, unlike in TerminalSession.
  SignalSnapshot snapshot_{out, system_, nullptr};
  SnapshotHeldForSignals held_{snapshot_};

  // A negative fd closes standard input and lets EnsureStandardDescriptorsOpen reopen it on
  // /dev/null. The report is written once after `body` returns, and the child exits 0.
  ChildResult WithStdin(int fd, const std::function<void(std::string&)>& body) {
    return RunInChild([&] {
      if (fd >= 0) {
        ::dup2(fd, STDIN_FILENO);
      } else {
        ::close(STDIN_FILENO);
        EnsureStandardDescriptorsOpen();
      }
      std::string report;
      body(report);
      ssize_t ignored = ::write(STDOUT_FILENO, report.data(), report.size());
      (void)ignored;
      return 0;
    });
  }
  PtyPair console_;
};

// Prepare and Reset are each called twice. Settings restored to the first saved state show that
// the second Prepare did not overwrite the saved state with raw settings.
TEST_F(KeyboardTest, PrepareResetKbhitAndGetchOnAConsole) {
  const termios before = console_.SlaveSettings();
  ChildProcess child([&] {
    ::dup2(console_.Slave(), STDIN_FILENO);
    PrepareKeyboardTtySettings(system_);
    PrepareKeyboardTtySettings(system_);  // a second call must not save the raw state
    std::string report = "prepared kbhit " + std::to_string(kbhit(system_)) + "\n";
    ssize_t ignored = ::write(STDOUT_FILENO, report.data(), report.size());
    // Waits up to about five seconds for the parent's key before calling getch.
    for (int i = 0; i < 5000 && !kbhit(system_); ++i) {
      ::usleep(1000);  // bounded wait for the parent's key
    }
    report = "kbhit 1 getch " + std::to_string(getch(system_)) + "\n";
    ResetKeyboardTtySettings(system_);
    ResetKeyboardTtySettings(system_);
    ignored = ::write(STDOUT_FILENO, report.data(), report.size());
    (void)ignored;
    return 0;
  });
  ASSERT_TRUE(child.WaitForStdout("prepared kbhit 0\n"));
  const termios during = console_.SlaveSettings();
  // Prepare clears only ISIG, ICANON and ECHO, and sets VMIN 1 and VTIME 0, so a read returns
  // after each byte.
  EXPECT_EQ(during.c_lflag, before.c_lflag & ~static_cast<tcflag_t>(ISIG | ICANON | ECHO));
  EXPECT_EQ(during.c_iflag, before.c_iflag);
  EXPECT_EQ(during.c_oflag, before.c_oflag);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(during.c_cc[VTIME], 0);
  // 0xE9 comes back from getch as 233, not as a negative char value.
  console_.PeerWrite("\xE9");
  const ChildResult result = child.Collect();
  EXPECT_EQ(result.Stdout, "prepared kbhit 0\nkbhit 1 getch 233\n");
  ExpectSameSettings(console_.SlaveSettings(), before);
}

// The console's mode as a child sees it on its standard input.
std::string ConsoleMode() {
  termios now{};
  if (::tcgetattr(STDIN_FILENO, &now) != 0) return "no terminal";
  if ((now.c_lflag & (ICANON | ECHO)) != 0) return "line";
  return (now.c_lflag & ISIG) != 0 ? "single-key with signals" : "single-key";
}

TEST_F(KeyboardTest, SingleKeyConsoleHoldsTheModeForItsLifetime) {
  const termios before = console_.SlaveSettings();
  const ChildResult result = WithStdin(console_.Slave(), [this](std::string& report) {
    {
      // Held in an optional so that `first` can be reset after the move, showing that a moved-from
      // guard restores nothing.
      std::optional<SingleKeyConsole> first(std::in_place, system_);
      report += "held: " + ConsoleMode();
      {
        // Already in single-key mode: a second guard leaves it to the first.
        const SingleKeyConsole nested(system_, SignalKeys::Keep);
      }
      report += "; nested gone: " + ConsoleMode();
      SingleKeyConsole second(std::move(*first));
      first.reset();
      report += "; moved, first gone: " + ConsoleMode();
      // An early Restore puts line mode back, and the guard's later destruction leaves it as it
      // is.
      second.Restore();
      report += "; restored: " + ConsoleMode();
    }
    report += "; all gone: " + ConsoleMode();
    {
      // SignalKeys::Keep keeps ISIG, so Ctrl-C still raises a signal while keys are read singly.
      const SingleKeyConsole keep(system_, SignalKeys::Keep);
      report += "; keeping the signal keys: " + ConsoleMode();
    }
    report += "; after: " + ConsoleMode();
  });
  EXPECT_EQ(result.Stdout,
            "held: single-key; nested gone: single-key; moved, first gone: single-key; "
            "restored: line; all gone: line; keeping the signal keys: single-key with signals; "
            "after: line");
  ExpectSameSettings(console_.SlaveSettings(), before);
}

TEST_F(KeyboardTest, SingleKeyConsoleWithoutATerminalChangesNothing) {
  // With no terminal on standard input, the guard changes nothing and the child exits normally.
  const ChildResult result = WithStdin(-1, [this](std::string& report) {
    const SingleKeyConsole single_key(system_);
    report = ConsoleMode();
  });
  EXPECT_EQ(result.Stdout, "no terminal");
  EXPECT_EQ(result.ExitStatus, 0);
}

TEST_F(KeyboardTest, ResetWithoutPrepareLeavesTheConsoleAlone) {
  const termios before = console_.SlaveSettings();
  WithStdin(console_.Slave(), [this](std::string&) { ResetKeyboardTtySettings(system_); });
  ExpectSameSettings(console_.SlaveSettings(), before);
}

// An ended pipe and a standard input closed at start both report a key as ready, and getch returns
// -1. A key loop therefore wakes up and sees the end instead of waiting forever.
TEST_F(KeyboardTest, EndedOrClosedStandardInputGivesNoKey) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[1]);
  struct Row {
    const char* name;
    int fd;
  };
  const Row kRows[] = {{"ended pipe", pipe_fds[0]}, {"closed at start", -1}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ChildResult result = WithStdin(row.fd, [this](std::string& report) {
      PrepareKeyboardTtySettings(system_);
      report =
          "kbhit " + std::to_string(kbhit(system_)) + " getch " + std::to_string(getch(system_));
      ResetKeyboardTtySettings(system_);
    });
    EXPECT_EQ(result.Stdout, "kbhit 1 getch -1");
  }
  ::close(pipe_fds[0]);
}

// Standard input and standard error are closed, then must be /dev/null again, matched by device
// number. The port opened afterwards must get a descriptor above standard error. Exit codes 10
// plus fd, 30 and 20 tell which step failed.
TEST(StandardDescriptorsTest, ClosedStandardDescriptorsBecomeDevNullAndThePortStaysClear) {
  korvane::Output out;
  PtyPair pty;
  const ChildResult result = RunInChild([&] {
    struct stat null_status {};
    ::stat("/dev/null", &null_status);
    ::close(STDIN_FILENO);
    ::close(STDERR_FILENO);
    EnsureStandardDescriptorsOpen();
    for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
      struct stat status {};
      if (::fstat(fd, &status) != 0 || status.st_rdev != null_status.st_rdev) {
        return 10 + fd;
      }
    }
    PortOptions options;
    options.SerialPortName = pty.SlavePath().c_str();
    options.BaudRateText = "9600";
    PosixSystem system;
    SerialPort port{out, system};
    if (port.Open(options).Failed()) return 30;
    return port.Descriptor() > STDERR_FILENO ? 0 : 20;
  });
  EXPECT_EQ(result.ExitStatus, 0);
}

// Only standard input is closed and the guard is not called. SerialPort::Open must still leave
// descriptors 0 to 2 for other uses.
TEST(StandardDescriptorsTest, ThePortIsNeverTakenForTheKeyboardEvenWithoutTheGuard) {
  korvane::Output out;
  PtyPair pty;
  const ChildResult result = RunInChild([&] {
    ::close(STDIN_FILENO);
    PortOptions options;
    options.SerialPortName = pty.SlavePath().c_str();
    options.BaudRateText = "9600";
    PosixSystem system;
    SerialPort port{out, system};
    if (port.Open(options).Failed()) return 30;
    return port.Descriptor() > STDERR_FILENO ? 0 : 1;
  });
  EXPECT_EQ(result.ExitStatus, 0);
}

}  // namespace
}  // namespace korvane
