// The few operating-system calls beneath the port, reset and keyboard
// procedures that a test may want to replace: waiting for a descriptor, the
// pauses and the seconds clock. Everything else talks to real descriptors.
#pragma once

#include <linux/serial.h>

#include <cstdint>
#include <ctime>

namespace korvane {

class SystemInterface {
 public:
  virtual ~SystemInterface() = default;

  // select() over `fd` alone for reading, with a time-out in microseconds.
  // Returns select's result: 1 ready, 0 time-out, -1 failure.
  virtual int WaitReadable(int fd, std::uint32_t timeout_us) = 0;

  virtual void SleepMicroseconds(std::uint32_t us) = 0;

  // One wait over two descriptors for reading (a negative one is left
  // out), at most `timeout_ms` milliseconds, or without limit when it is
  // negative. A hang-up or error on a descriptor counts as readable: the
  // read that follows tells. Returns poll's result (-1 on failure) and
  // sets the two flags.
  virtual int WaitEitherReadable(int first_fd, int second_fd, int timeout_ms, bool& first_ready,
                                 bool& second_ready);

  // Wall-clock time in whole seconds.
  virtual std::time_t NowSeconds() = 0;

  // The serial driver's own settings (TIOCGSERIAL, TIOCSSERIAL), where the
  // low-latency flag lives. Return 0, or the error number of the refusal
  // (ENOTTY from drivers without them, pseudo-terminals among them).
  virtual int GetSerialInfo(int fd, serial_struct& info);
  virtual int SetSerialInfo(int fd, const serial_struct& info);

  // An ioctl of the GPIO character device (<linux/gpio.h>) on `fd`: the
  // chip's information, a line request, new line values. Returns 0, or the
  // error number of the refusal.
  virtual int GpioIoctl(int fd, unsigned long request, void* argument);
};

// The interface in force: the POSIX one unless a test installed another.
SystemInterface& System();

// The POSIX implementation, for tests that wrap it.
SystemInterface& PosixSystem();

// Installs `replacement` for the lifetime of this object.
class ScopedSystemOverride {
 public:
  explicit ScopedSystemOverride(SystemInterface& replacement);
  ~ScopedSystemOverride();
  ScopedSystemOverride(const ScopedSystemOverride&) = delete;
  ScopedSystemOverride& operator=(const ScopedSystemOverride&) = delete;

 private:
  SystemInterface* previous_;
};

}  // namespace korvane
