/*
 * Opens a pseudo-terminal pair, sets the slave side raw at 115200 baud, makes the master
 * non-blocking, and watches the slave's path with inotify so opens and closes by other processes
 * can be counted. UniqueFd owns each descriptor and closes it on reassignment or destruction. Line
 * rate, XOFF handling and pending bytes are read through the master, while input flushing goes
 * through the slave.
 */
#include "sim/pty_endpoint.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/line_rate.h"

namespace korvane::sim {

// The self check keeps self-assignment from closing the descriptor it would then keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// The caller now owns the returned descriptor; this object holds -1, so its destructor closes
// nothing.
int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::optional<PtyEndpoint> PtyEndpoint::Create(std::string& error) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return std::nullopt;
  }
  PtyEndpoint endpoint;
  endpoint.master_ = UniqueFd(master);
  endpoint.slave_ = UniqueFd(slave);
  endpoint.slave_path_ = name;

  // Raw, so that nothing the target sends is echoed or altered by the line
  // discipline before the host sets its own mode.
  termios settings{};
  // If the attributes cannot be read, the slave keeps its default mode and Create still succeeds.
  if (::tcgetattr(slave, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    ::tcsetattr(slave, TCSANOW, &settings);
  }
  const int flags = ::fcntl(master, F_GETFL);
  ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);

  // Our own slave descriptor was opened before the watch, so every event
  // the watch reports comes from someone else.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Without a working watch Create still succeeds, and ReadOpenCloseEvents then returns nothing.
  if (watch >= 0) {
    endpoint.watch_ = UniqueFd(watch);
    if (::inotify_add_watch(watch, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      endpoint.watch_ = UniqueFd();
    }
  }
  return endpoint;
}

std::vector<int> PtyEndpoint::ReadOpenCloseEvents() {
  std::vector<int> events;
  if (!watch_.Valid()) return events;
  alignas(inotify_event) char buffer[4096];
  // Reads until the non-blocking descriptor is empty: read returns -1, for example with EAGAIN.
  while (true) {
    const ssize_t got = ::read(watch_.Get(), buffer, sizeof buffer);
    if (got <= 0) break;
    // Each record is a header plus len name bytes. A record with both open and close bits yields
    // +1 then -1.
    for (char* at = buffer; at < buffer + got;) {
      inotify_event event;
      std::memcpy(&event, at, sizeof event);
      if (event.mask & IN_OPEN) events.push_back(+1);
      if (event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) events.push_back(-1);
      at += sizeof(inotify_event) + event.len;
    }
  }
  return events;
}

std::uint32_t PtyEndpoint::CurrentBaud() const { return ReadLineRate(master_.Get()); }

bool PtyEndpoint::HostHonoursXoff() const { return sim::HostHonoursXoff(master_.Get()); }

int PtyEndpoint::BytesWaiting() const {
  int waiting = 0;
  // A failed ioctl counts as nothing waiting.
  if (::ioctl(master_.Get(), FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

void PtyEndpoint::DropUnreadOutput() const { ::tcflush(slave_.Get(), TCIFLUSH); }

}  // namespace korvane::sim
