// The simulator's end of the line: a pseudo-terminal whose slave device the
// host opens as its serial port. The simulator holds the slave open itself,
// so the master never sees a hang-up when the host closes it, and watches
// the device with inotify to learn when the host opens and closes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  [[nodiscard]] int Get() const { return fd_; }
  int Release();
  [[nodiscard]] bool Valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class PtyEndpoint {
 public:
  // Creates the pair; the slave starts raw at 115200 baud.
  static std::optional<PtyEndpoint> Create(std::string& error);

  [[nodiscard]] int MasterFd() const { return master_.Get(); }
  [[nodiscard]] int WatchFd() const { return watch_.Get(); }  // -1 without inotify
  [[nodiscard]] const std::string& SlavePath() const { return slave_path_; }

  // +1 for every open of the device by someone else, -1 for every close, in
  // order.
  std::vector<int> ReadOpenCloseEvents();
  // The baud rate the host set on the device (the master reads the slave's
  // settings), any rate, 0 if unknown.
  [[nodiscard]] std::uint32_t CurrentBaud() const;
  // The host's settings ask for output flow control (IXON).
  [[nodiscard]] bool HostHonoursXoff() const;
  // Host bytes waiting to be read from the master.
  [[nodiscard]] int BytesWaiting() const;
  // Drops what was sent toward the host and not read by it.
  void DropUnreadOutput() const;

 private:
  UniqueFd master_;
  UniqueFd slave_;
  UniqueFd watch_;
  std::string slave_path_;
};

}  // namespace korvane::sim
