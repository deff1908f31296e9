// A real pseudo-terminal pair for tests of the serial layer and of anything
// that talks to a target through it. The code under test opens the slave by
// its path, exactly as it opens a user's /dev/ttyUSB0; the test plays the
// target on the master side (the "peer").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane::testing {

using namespace std::chrono_literals;

class PtyPair {
 public:
  // The slave starts in a known cooked state at 9600 baud, so that a test
  // can tell the program's settings from the ones it found.
  PtyPair() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    slave_path_ = name;
    termios settings{};
    ::tcgetattr(slave_, &settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    ::tcsetattr(slave_, TCSANOW, &settings);
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) {
      ::close(slave_);
    }
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int Master() const { return master_; }
  // The test's own descriptor of the slave: it keeps the terminal alive
  // between the program's open and close, and lets the test read settings.
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slave_path_; }

  termios SlaveSettings() const {
    termios settings{};
    ::tcgetattr(slave_, &settings);
    return settings;
  }

  // Bytes received on the slave side and not yet read by anybody.
  int PendingOnSlave() const {
    int pending = 0;
    ::ioctl(slave_, FIONREAD, &pending);
    return pending;
  }

  // Waits until the slave holds at least `count` unread bytes. Writes to the
  // master reach the slave asynchronously (through the tty flip buffer).
  bool WaitUntilSlaveHolds(int count, std::chrono::milliseconds limit = 5s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (PendingOnSlave() < count) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      ::usleep(200);
    }
    return true;
  }

  // The target sends.
  void PeerWrite(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno != EINTR && errno != EAGAIN) {
        throw std::runtime_error("write to pty master failed");
      }
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      }
    }
  }

  // The target receives exactly `count` bytes, or what came within `limit`.
  std::string PeerRead(std::size_t count, std::chrono::milliseconds limit = 5s) const {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !WaitMasterReadable(static_cast<int>(left.count()))) {
        break;
      }
      char buffer[4096];
      const std::size_t want = std::min(sizeof buffer, count - received.size());
      const ssize_t got = ::read(master_, buffer, want);
      if (got <= 0) {
        break;
      }
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
  }

  // Everything the target receives until the line has been quiet for `quiet`.
  std::string PeerReadUntilQuiet(std::chrono::milliseconds quiet = 100ms) const {
    std::string received;
    while (WaitMasterReadable(static_cast<int>(quiet.count()))) {
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) {
        break;
      }
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
  }

  // The target goes away: the slave side sees a hang-up.
  void CloseMaster() {
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }

 private:
  bool WaitMasterReadable(int timeout_ms) const {
    pollfd entry{master_, POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) == 1 && (entry.revents & POLLIN) != 0;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace korvane::testing
