// A move-only owner of one file descriptor: the GPIO value files, the
// terminal log and other descriptors whose lifetime is one call. It closes
// the descriptor through the system interface that opened it.
#pragma once

#include <utility>

#include "os/system_interface.h"

namespace korvane {

class UniqueFd {
 public:
  UniqueFd() = default;
  UniqueFd(SystemInterface& system, int fd) : system_(&system), fd_(fd) {}
  ~UniqueFd() { Reset(); }

  UniqueFd(UniqueFd&& other) noexcept
      : system_(std::exchange(other.system_, nullptr)), fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      system_ = std::exchange(other.system_, nullptr);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any.
  void Reset() {
    if (fd_ >= 0 && system_ != nullptr) {
      system_->Close(fd_);
    }
    fd_ = -1;
  }

 private:
  SystemInterface* system_ = nullptr;
  int fd_ = -1;
};

}  // namespace korvane
