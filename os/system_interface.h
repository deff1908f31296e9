// Every call korvane makes to the operating system, behind one interface
// that the program makes where it starts and passes down (a test hands its
// own to what it builds): descriptors and files, the waits for
// a descriptor, terminal settings, the serial, modem-line and GPIO driver
// controls, signal handlers, pauses and the clock. The POSIX implementation
// (os/posix_system.h) is the only code that calls the system itself; two
// places are exempt and say why: the signal handler of
// process/settings_restore.cpp and EnsureStandardDescriptorsOpen. Output
// through the C library's streams (the diagnostic sink, messages on standard
// error) stays with the C library.
//
// Calls that hand back something (a descriptor, a byte count, readiness)
// answer as their POSIX namesakes do: -1 with errno set on failure. Calls
// that only succeed or fail return 0 or the error number of the refusal.
#pragma once

#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane {

enum class ModemLineChange { Set, Clear };

// One address a host name resolved to, ready for Socket and Connect.
struct SocketAddress {
  int Family = 0;
  int Type = 0;
  int Protocol = 0;
  sockaddr_storage Address{};
  socklen_t Length = 0;
};

class SystemInterface {
 public:
  virtual ~SystemInterface() = default;

  // --- Descriptors and files ---

  // open(2): the new descriptor, or -1.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual int Close(int fd) = 0;
  // read(2), write(2): the count moved, or -1.
  virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
  virtual ssize_t Write(int fd, const void* bytes, std::size_t count) = 0;
  // A copy of `fd` numbered `lowest` or above (F_DUPFD), or -1.
  virtual int DuplicateAbove(int fd, int lowest) = 0;
  // Sets or clears O_NONBLOCK, the other status flags left as they are.
  virtual int SetNonBlocking(int fd, bool on) = 0;
  virtual bool IsTerminal(int fd) = 0;
  // The width of the terminal on `fd` in columns (TIOCGWINSZ), or 0 when
  // it has none or does not say.
  virtual int TerminalColumns(int fd) = 0;
  // fstat(2) and stat(2).
  virtual int FileStatus(int fd, struct stat& status) = 0;
  virtual int PathStatus(const char* path, struct stat& status) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Unlink(const char* path) = 0;
  // flock(2) with `operation` (LOCK_EX | LOCK_NB, LOCK_UN).
  virtual int Lock(int fd, int operation) = 0;
  // The names in directory `path`; none when it cannot be read.
  virtual std::vector<std::string> DirectoryEntries(const char* path) = 0;
  // What symbolic link `path` points to, as written in the link; nothing
  // when it is no link or cannot be read.
  virtual std::optional<std::string> LinkTarget(const char* path) = 0;
  // The name of group `gid`, and of the user running the program, from the
  // system's databases; nothing when there is none.
  virtual std::optional<std::string> GroupName(gid_t gid) = 0;
  virtual std::optional<std::string> UserName() = 0;

  // --- Waits for a descriptor ---

  // `fd` alone for reading, with a time-out in microseconds. Returns 1
  // ready, 0 time-out, -1 failure.
  virtual int WaitReadable(int fd, std::uint32_t timeout_us) = 0;

  // `fd` alone for writing (room for at least one byte), at most
  // `timeout_ms` milliseconds. Returns 1 ready, 0 time-out, -1 failure.
  virtual int WaitWritable(int fd, int timeout_ms) = 0;

  // One wait over two descriptors for reading (a negative one is left
  // out), at most `timeout_ms` milliseconds, or without limit when it is
  // negative. A hang-up or error on a descriptor counts as readable: the
  // read that follows tells. Returns poll's result (-1 on failure) and
  // sets the two flags.
  virtual int WaitEitherReadable(int first_fd, int second_fd, int timeout_ms, bool& first_ready,
                                 bool& second_ready) = 0;

  // A look at `fd` that does not wait: true when it reports a hang-up or an
  // error (a tty reports that to every look once hung up).
  virtual bool HungUp(int fd) = 0;

  // --- Terminal settings ---

  // tcgetattr(3), tcsetattr(3) with `when` (TCSANOW, TCSADRAIN, TCSAFLUSH),
  // tcflush(3) of `queue` (TCIFLUSH, TCOFLUSH).
  virtual int GetTerminalSettings(int fd, termios& settings) = 0;
  virtual int SetTerminalSettings(int fd, int when, const termios& settings) = 0;
  virtual int FlushTerminal(int fd, int queue) = 0;
  // cfsetispeed(3) and cfsetospeed(3): both directions at `speed`, in the
  // record only (nothing reaches a descriptor).
  virtual void SetTerminalSpeed(termios& settings, speed_t speed) = 0;
  // An ioctl on the kernel's own terminal record, struct termios2 (TCGETS2,
  // TCSETS2), which <termios.h> cannot name: `settings` points at one.
  virtual int Termios2Ioctl(int fd, unsigned long request, void* settings) = 0;

  // --- Driver controls ---

  // The bytes received and not read yet (FIONREAD).
  virtual int BytesWaiting(int fd, int& count) = 0;
  // Exclusive use of a tty (TIOCEXCL on, TIOCNXCL off).
  virtual int SetExclusiveUse(int fd, bool on) = 0;
  // Sets or clears the modem-control bits `lines` (TIOCM_DTR, TIOCM_RTS)
  // with TIOCMBIS or TIOCMBIC; ENOTTY or EINVAL from a driver without them.
  virtual int ChangeModemLines(int fd, ModemLineChange change, int lines) = 0;
  // The serial driver's own settings (TIOCGSERIAL, TIOCSSERIAL), where the
  // low-latency flag lives; ENOTTY from drivers without them,
  // pseudo-terminals among them.
  virtual int GetSerialInfo(int fd, serial_struct& info) = 0;
  virtual int SetSerialInfo(int fd, const serial_struct& info) = 0;
  // An ioctl of the GPIO character device (<linux/gpio.h>) on `fd`: the
  // chip's information, a line request, new line values.
  virtual int GpioIoctl(int fd, unsigned long request, void* argument) = 0;

  // --- Network connections ---

  // getaddrinfo(3) for a stream connection to `host` at `service`: the
  // addresses in the resolver's order, or the resolver's refusal as text
  // (gai_strerror) when there is none.
  virtual std::vector<SocketAddress> ResolveStreamAddress(const char* host, const char* service,
                                                          std::string& refusal) = 0;
  // socket(2): the new descriptor, or -1.
  virtual int Socket(int family, int type, int protocol) = 0;
  // connect(2): 0, or -1 (EINPROGRESS on a non-blocking socket: wait until
  // it is writable, then ask SocketError).
  virtual int Connect(int fd, const SocketAddress& address) = 0;
  // The pending error of a socket (getsockopt SO_ERROR): 0 when none.
  virtual int SocketError(int fd) = 0;
  // setsockopt(2) of an int option.
  virtual int SetSocketOption(int fd, int level, int name, int value) = 0;
  // send(2) without SIGPIPE (a peer that closed fails with EPIPE instead),
  // recv(2): the count moved, or -1; recv gives 0 at the peer's end.
  virtual ssize_t Send(int fd, const void* bytes, std::size_t count) = 0;
  virtual ssize_t Receive(int fd, void* buffer, std::size_t count) = 0;

  // --- Signals ---

  // sigaction(2); `action` or `previous` may be null.
  virtual int SignalAction(int signal_number, const struct sigaction* action,
                           struct sigaction* previous) = 0;
  // kill(2).
  virtual int SendSignal(pid_t pid, int signal_number) = 0;

  // --- Child processes (the gang of ports) ---

  // pipe2(2) with O_CLOEXEC: 0, or -1.
  virtual int MakePipe(int (&fds)[2]) = 0;
  // fork(2): 0 in the child, the child's id in the parent, or -1.
  virtual pid_t Fork() = 0;
  // dup2(2): `fd` also as `target` (without close-on-exec), or -1.
  virtual int DuplicateTo(int fd, int target) = 0;
  // waitpid(2) for `pid`, blocking, retried after a signal: `pid`, or -1.
  virtual pid_t WaitChild(pid_t pid, int& status) = 0;
  // poll(2) for input on every descriptor of `fds` (their revents filled),
  // at most `timeout_ms` (-1: no limit): the number ready, or -1.
  virtual int WaitAnyReadable(std::span<pollfd> fds, int timeout_ms) = 0;
  // _exit(2): a forked child ends so, without the parent's exit handlers.
  [[noreturn]] virtual void ExitChild(int status) = 0;

  // --- Time ---

  virtual void SleepMicroseconds(std::uint32_t us) = 0;

  // A clock that only moves forwards, from an arbitrary start: what every
  // duration is measured on.
  virtual std::chrono::nanoseconds MonotonicNow() = 0;
  // The time of day (UTC), since the epoch: only the result record's
  // start time is a date.
  virtual std::chrono::nanoseconds WallClockNow() = 0;

  // The monotonic clock in whole seconds, for durations told in seconds.
  std::time_t NowSeconds();
};

}  // namespace korvane
