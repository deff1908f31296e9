/*
 * Starts korvane on a pseudo-terminal of its own and gathers what it writes, bounding every wait
 * by a deadline. The constructor opens the pty pair, forks and execs the program. In the Input
 * role, standard output and error come back through two pipes that Collect reads into result_. In
 * the Terminal role, output lands on the pty, and DrainConsole reads it from the master into
 * console_. WaitForOutput and Finish poll those same descriptors; Finish also reaps the child,
 * killing it at the deadline. The destructor kills and reaps any child still running and closes
 * every descriptor still open.
 */
#include "e2e/console_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative timeout would make poll wait forever; a deadline already past
// gives a poll that only checks.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ConsoleKorvane::ConsoleKorvane(const std::vector<std::string>& arguments, ConsoleOptions options)
    : role_(options.role) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = options.columns;
  // The window size is passed only when columns is above 0; otherwise the pty keeps its default.
  // The row count is fixed at 24.
  if (::openpty(&master_, &slave_, nullptr, nullptr, options.columns > 0 ? &size : nullptr) != 0) {
    // On failure master_, slave_ and pid_ stay -1, so Started() is false and the destructor has
    // nothing to close or kill.
    return;
  }
  const bool terminal = role_ == ConsoleRole::Terminal;
  if (terminal) {
    // A signal key makes the kernel throw away console output not yet read
    // unless NOFLSH is set; the test reads the console only now and then,
    // and must see everything korvane wrote.
    ::tcgetattr(slave_, &before_);
    before_.c_lflag |= NOFLSH;
    ::tcsetattr(slave_, TCSANOW, &before_);
  }
  ::tcgetattr(slave_, &before_);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the parent's pipe ends out of the exec'd program, while the copies dup2 makes
  // at 0 to 2 do not inherit the flag. If a pipe cannot be made, no child is started.
  if (!terminal && (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)) return;
  const std::vector<std::string> command = KorvaneCommand(arguments);
  std::vector<char*> argv;
  // The pointers stay valid because command lives until the constructor returns, after the fork
  // and exec.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const passwd* nobody = options.as_nobody ? ::getpwnam("nobody") : nullptr;
  // uid and gid 65534 are used when the passwd database has no "nobody" entry.
  const uid_t nobody_uid = nobody ? nobody->pw_uid : 65534;
  const gid_t nobody_gid = nobody ? nobody->pw_gid : 65534;
  const int output = terminal ? (options.output_fd >= 0 ? options.output_fd : slave_) : -1;

  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    if (terminal) ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(terminal ? output : out_pipe[1], STDOUT_FILENO);
    ::dup2(terminal ? output : err_pipe[1], STDERR_FILENO);
    ::close(master_);
    // If slave_ is itself 0, 1 or 2, closing it would undo the dup2 just made.
    if (slave_ > STDERR_FILENO) ::close(slave_);
    // Exit codes 126, 125 and 127 tell a failed chdir, a failed privilege drop and a failed exec
    // apart in the status. setgroups and setgid come before setuid because after setuid the rights
    // to change groups are gone.
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    if (options.as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody_gid) != 0 || ::setuid(nobody_uid) != 0)) {
      ::_exit(125);
    }
    ::execvp(argv[0], argv.data());
    // stderr is already the error pipe or the console here, so this message reaches the test's
    // result.
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  // The parent closes the write ends so its reads see end of file once the child's side is closed;
  // with them still open, the pipes would never end.
  if (!terminal) {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
  }
}

ConsoleKorvane::~ConsoleKorvane() {
  // pid_ is -1 after Finish, so only a run never finished is killed here. The waitpid leaves no
  // zombie behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

void ConsoleKorvane::Type(std::string_view keys) const {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t written = ::write(master_, keys.data() + done, keys.size() - done);
    // Any failure other than EINTR ends the typing quietly, with the rest of the keys unsent.
    if (written <= 0 && errno != EINTR) return;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
}

void ConsoleKorvane::Signal(int signal_number) const {
  if (pid_ > 0) ::kill(pid_, signal_number);
}

void ConsoleKorvane::Collect(int timeout_ms) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // poll skips entries whose fd is negative, so a stream already closed takes no part.
  if (::poll(fds, 2, timeout_ms) <= 0) return;
  std::string* sinks[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    // POLLHUP and POLLERR are included so the end of a stream is noticed even when no data is
    // left.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    // A read of 0 or an error closes that stream and sets its member to -1. That -1 is how
    // WaitForOutput and Finish learn the stream has ended.
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else {
      ::close(fds[i].fd);
      (i == 0 ? out_ : err_) = -1;
    }
  }
}

void ConsoleKorvane::DrainConsole(milliseconds window) {
  pollfd fd{master_, POLLIN, 0};
  // Only the first poll waits the whole window. After data arrives the window drops to 0, so the
  // loop returns as soon as the master has nothing more ready.
  while (::poll(&fd, 1, static_cast<int>(window.count())) > 0) {
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return;
    console_.append(buffer, static_cast<std::size_t>(got));
    window = milliseconds(0);
  }
}

std::string ConsoleKorvane::Output() const {
  std::string text;
  for (std::size_t i = 0; i < console_.size(); ++i) {
    // A CR is dropped only when an LF follows it. For example, "a\r\nb\r" becomes "a\nb\r".
    if (console_[i] == '\r' && i + 1 < console_.size() && console_[i + 1] == '\n') continue;
    text += console_[i];
  }
  return text;
}

bool ConsoleKorvane::WaitForOutput(std::string_view text, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  if (role_ == ConsoleRole::Terminal) {
    // In the Terminal role, the console is drained in 20 ms slices, with the deadline checked
    // before each one.
    while (Output().find(text) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      DrainConsole(milliseconds(20));
    }
    return true;
  }
  while (result_.out.find(text) == std::string::npos) {
    // Once both pipes have closed, the text can no longer arrive, so the wait ends early.
    if (Clock::now() >= deadline || (out_ < 0 && err_ < 0)) return false;
    Collect(MsUntil(deadline));
  }
  return true;
}

ProcessResult ConsoleKorvane::Finish(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const bool terminal = role_ == ConsoleRole::Terminal;
  // The pipes are read to their end before waitpid, so a child blocked writing to a full pipe can
  // still finish.
  while (!terminal && (out_ >= 0 || err_ >= 0) && Clock::now() < deadline) {
    Collect(MsUntil(deadline));
  }
  if (pid_ > 0) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
      // The console keeps being drained while waiting, so the child does not block on a full pty
      // buffer.
      if (terminal) {
        DrainConsole(milliseconds(20));
      } else {
        ::usleep(1000);
      }
    }
    // At the deadline the child is killed, so exit_status becomes 128 + SIGKILL and timed_out is
    // set.
    if (done == 0) {
      result_.timed_out = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    // A signal becomes 128 plus its number, as a shell reports it. For example, SIGINT gives 130.
    result_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  if (terminal) {
    // A last 50 ms drain picks up what korvane wrote just before it exited.
    DrainConsole(milliseconds(50));
    result_.out = Output();
  }
  return result_;
}

termios ConsoleKorvane::ConsoleNow() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

// c_cflag and control characters other than VMIN and VTIME are not compared.
void ExpectConsoleRestored(const ConsoleKorvane& korvane) {
  const termios now = korvane.ConsoleNow();
  const termios& before = korvane.ConsoleBefore();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

}  // namespace korvane::e2e
