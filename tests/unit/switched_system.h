// A system interface that hands every call on to another, which a fixture
// may change between its cases: the port and the objects around it are made
// once with this one, and a case puts the fake it needs (a simulated target,
// a recording clock) behind it. Until then, and after Reset, the calls reach
// the real system.
#pragma once

#include <cstdlib>

#include "os/posix_system.h"
#include "os/system_interface.h"

namespace korvane::testing {

// Passes every SystemInterface call on to target_. Objects made once with this instance reach
// whichever target is current at the moment of each call, so a case can swap the fake behind them
// without rebuilding them.
class SwitchedSystem final : public SystemInterface {
 public:
  // Only the address is stored. Whoever calls Use keeps ownership of the target and must keep it
  // alive until Reset or the next Use. The new target takes effect from the next call passed on.
  void Use(SystemInterface& target) { target_ = &target; }
  // Points back at real_, the PosixSystem held inside this object.
  void Reset() { target_ = &real_; }

  int Open(const char* path, int flags, mode_t mode) override {
    return target_->Open(path, flags, mode);
  }
  int Close(int fd) override { return target_->Close(fd); }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return target_->Read(fd, buffer, count);
  }
  ssize_t Write(int fd, const void* bytes, std::size_t count) override {
    return target_->Write(fd, bytes, count);
  }
  int DuplicateAbove(int fd, int lowest) override { return target_->DuplicateAbove(fd, lowest); }
  int SetNonBlocking(int fd, bool on) override { return target_->SetNonBlocking(fd, on); }
  bool IsTerminal(int fd) override { return target_->IsTerminal(fd); }
  int TerminalColumns(int fd) override { return target_->TerminalColumns(fd); }
  int FileStatus(int fd, struct stat& status) override { return target_->FileStatus(fd, status); }
  int PathStatus(const char* path, struct stat& status) override {
    return target_->PathStatus(path, status);
  }
  int Truncate(int fd, off_t length) override { return target_->Truncate(fd, length); }
  int Sync(int fd) override { return target_->Sync(fd); }
  int Unlink(const char* path) override { return target_->Unlink(path); }
  int Lock(int fd, int operation) override { return target_->Lock(fd, operation); }
  std::vector<std::string> DirectoryEntries(const char* path) override {
    return target_->DirectoryEntries(path);
  }
  std::optional<std::string> LinkTarget(const char* path) override {
    return target_->LinkTarget(path);
  }
  std::optional<std::string> GroupName(gid_t gid) override { return target_->GroupName(gid); }
  std::optional<std::string> UserName() override { return target_->UserName(); }
  // The two waits take different units: WaitReadable takes microseconds as std::uint32_t,
  // WaitWritable milliseconds as int. Both are passed on unchanged.
  int WaitReadable(int fd, std::uint32_t timeout_us) override {
    return target_->WaitReadable(fd, timeout_us);
  }
  int WaitWritable(int fd, int timeout_ms) override {
    return target_->WaitWritable(fd, timeout_ms);
  }
  // first_ready and second_ready are passed by reference, so whatever the target sets in them
  // reaches the caller.
  int WaitEitherReadable(int first_fd, int second_fd, int timeout_ms, bool& first_ready,
                         bool& second_ready) override {
    return target_->WaitEitherReadable(first_fd, second_fd, timeout_ms, first_ready, second_ready);
  }
  bool HungUp(int fd) override { return target_->HungUp(fd); }
  int GetTerminalSettings(int fd, termios& settings) override {
    return target_->GetTerminalSettings(fd, settings);
  }
  int SetTerminalSettings(int fd, int when, const termios& settings) override {
    return target_->SetTerminalSettings(fd, when, settings);
  }
  int FlushTerminal(int fd, int queue) override { return target_->FlushTerminal(fd, queue); }
  // Changes the caller's settings in place. No descriptor is involved, so nothing reaches a port
  // until SetTerminalSettings is called.
  void SetTerminalSpeed(termios& settings, speed_t speed) override {
    target_->SetTerminalSpeed(settings, speed);
  }
  int Termios2Ioctl(int fd, unsigned long request, void* settings) override {
    return target_->Termios2Ioctl(fd, request, settings);
  }
  int BytesWaiting(int fd, int& count) override { return target_->BytesWaiting(fd, count); }
  int SetExclusiveUse(int fd, bool on) override { return target_->SetExclusiveUse(fd, on); }
  int ChangeModemLines(int fd, ModemLineChange change, int lines) override {
    return target_->ChangeModemLines(fd, change, lines);
  }
  int GetSerialInfo(int fd, serial_struct& info) override {
    return target_->GetSerialInfo(fd, info);
  }
  int SetSerialInfo(int fd, const serial_struct& info) override {
    return target_->SetSerialInfo(fd, info);
  }
  int GpioIoctl(int fd, unsigned long request, void* argument) override {
    return target_->GpioIoctl(fd, request, argument);
  }
  // refusal is passed by reference, so any text the target writes into it reaches the caller.
  std::vector<SocketAddress> ResolveStreamAddress(const char* host, const char* service,
                                                  std::string& refusal) override {
    return target_->ResolveStreamAddress(host, service, refusal);
  }
  int Socket(int family, int type, int protocol) override {
    return target_->Socket(family, type, protocol);
  }
  int Connect(int fd, const SocketAddress& address) override {
    return target_->Connect(fd, address);
  }
  int SocketError(int fd) override { return target_->SocketError(fd); }
  int SetSocketOption(int fd, int level, int name, int value) override {
    return target_->SetSocketOption(fd, level, name, value);
  }
  ssize_t Send(int fd, const void* bytes, std::size_t count) override {
    return target_->Send(fd, bytes, count);
  }
  ssize_t Receive(int fd, void* buffer, std::size_t count) override {
    return target_->Receive(fd, buffer, count);
  }
  int SignalAction(int signal_number, const struct sigaction* action,
                   struct sigaction* previous) override {
    return target_->SignalAction(signal_number, action, previous);
  }
  int SendSignal(pid_t pid, int signal_number) override {
    return target_->SendSignal(pid, signal_number);
  }
  // fds is a reference to the caller's two-element array, so the descriptors the target stores
  // land there.
  int MakePipe(int (&fds)[2]) override { return target_->MakePipe(fds); }
  pid_t Fork() override { return target_->Fork(); }
  int DuplicateTo(int fd, int target) override { return target_->DuplicateTo(fd, target); }
  pid_t WaitChild(pid_t pid, int& status) override { return target_->WaitChild(pid, status); }
  // A span is a view of the caller's pollfd array, so any revents the target sets are visible to
  // the caller.
  int WaitAnyReadable(std::span<pollfd> fds, int timeout_ms) override {
    return target_->WaitAnyReadable(fds, timeout_ms);
  }
  // Declared [[noreturn]], so this function must never return normally, even if the current
  // target's ExitChild does.
  [[noreturn]] void ExitChild(int status) override {
    target_->ExitChild(status);
    std::abort();  // not reached: every ExitChild ends the process
  }
  void SleepMicroseconds(std::uint32_t us) override { target_->SleepMicroseconds(us); }
  // Both clocks are passed on, so a recording clock placed behind this object decides every time
  // the code under test reads.
  std::chrono::nanoseconds MonotonicNow() override { return target_->MonotonicNow(); }
  std::chrono::nanoseconds WallClockNow() override { return target_->WallClockNow(); }

 private:
  // Held by value, so a new SwitchedSystem has a working target without any setup.
  PosixSystem real_;
  // Never null: it starts at &real_, and Use and Reset only assign the address of a reference or
  // of real_.
  SystemInterface* target_ = &real_;
};

}  // namespace korvane::testing
