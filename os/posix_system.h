// The operating system itself behind SystemInterface: each call is the
// POSIX or Linux call it names, nothing more. Split by concern over
// posix_files.cpp (descriptors, files, the user database), posix_terminal.cpp
// (terminal settings and driver controls), posix_network.cpp (network
// connections), posix_time.cpp (waits, pauses, the clock), posix_signals.cpp
// and posix_processes.cpp (the gang's children).
//
// A test's fake derives from this class and overrides only what it fakes
// (the clock and the pauses, a driver's answers), so that everything else
// still reaches real pseudo-terminals and files.
#pragma once

#include "os/system_interface.h"

namespace korvane {

class PosixSystem : public SystemInterface {
 public:
  int Open(const char* path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* buffer, std::size_t count) override;
  ssize_t Write(int fd, const void* bytes, std::size_t count) override;
  int DuplicateAbove(int fd, int lowest) override;
  int SetNonBlocking(int fd, bool on) override;
  bool IsTerminal(int fd) override;
  int TerminalColumns(int fd) override;
  int FileStatus(int fd, struct stat& status) override;
  int PathStatus(const char* path, struct stat& status) override;
  int Truncate(int fd, off_t length) override;
  int Sync(int fd) override;
  int Unlink(const char* path) override;
  int Lock(int fd, int operation) override;
  std::vector<std::string> DirectoryEntries(const char* path) override;
  std::optional<std::string> LinkTarget(const char* path) override;
  std::optional<std::string> GroupName(gid_t gid) override;
  std::optional<std::string> UserName() override;

  int WaitReadable(int fd, std::uint32_t timeout_us) override;
  int WaitWritable(int fd, int timeout_ms) override;
  int WaitEitherReadable(int first_fd, int second_fd, int timeout_ms, bool& first_ready,
                         bool& second_ready) override;
  bool HungUp(int fd) override;

  int GetTerminalSettings(int fd, termios& settings) override;
  int SetTerminalSettings(int fd, int when, const termios& settings) override;
  int FlushTerminal(int fd, int queue) override;
  void SetTerminalSpeed(termios& settings, speed_t speed) override;
  int Termios2Ioctl(int fd, unsigned long request, void* settings) override;

  int BytesWaiting(int fd, int& count) override;
  int SetExclusiveUse(int fd, bool on) override;
  int ChangeModemLines(int fd, ModemLineChange change, int lines) override;
  int GetSerialInfo(int fd, serial_struct& info) override;
  int SetSerialInfo(int fd, const serial_struct& info) override;
  int GpioIoctl(int fd, unsigned long request, void* argument) override;

  std::vector<SocketAddress> ResolveStreamAddress(const char* host, const char* service,
                                                  std::string& refusal) override;
  int Socket(int family, int type, int protocol) override;
  int Connect(int fd, const SocketAddress& address) override;
  int SocketError(int fd) override;
  int SetSocketOption(int fd, int level, int name, int value) override;
  ssize_t Send(int fd, const void* bytes, std::size_t count) override;
  ssize_t Receive(int fd, void* buffer, std::size_t count) override;

  int SignalAction(int signal_number, const struct sigaction* action,
                   struct sigaction* previous) override;
  int SendSignal(pid_t pid, int signal_number) override;

  int MakePipe(int (&fds)[2]) override;
  pid_t Fork() override;
  int DuplicateTo(int fd, int target) override;
  pid_t WaitChild(pid_t pid, int& status) override;
  int WaitAnyReadable(std::span<pollfd> fds, int timeout_ms) override;
  [[noreturn]] void ExitChild(int status) override;

  void SleepMicroseconds(std::uint32_t us) override;
  std::chrono::nanoseconds MonotonicNow() override;
  std::chrono::nanoseconds WallClockNow() override;
};

}  // namespace korvane
