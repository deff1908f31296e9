// A scripted ADuC70xx serial download loader on the master side of a
// pseudo-terminal, written from the loader's side as AN-724 describes it:
// it answers a backspace (0x08) with its 24-byte identification, takes
// 07 0E N command address data checksum packets, refuses a packet whose
// checksum does not bring N..checksum to 0, mass-erases on E with page count
// 0 at address 0, programs on W (flash bits only go from 1 to 0) and answers
// every packet with ACK (0x06) or NAK (0x07). A script can make it silent,
// refuse or answer with garbage.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/system_interface.h"

namespace korvane::testing {

using Bytes = std::vector<std::uint8_t>;

// 24 bytes: product, flash size, silicon revision, line end.
inline constexpr char kLoaderIdentification[] = "ADuC7026      62   I31\r\n";
static_assert(sizeof kLoaderIdentification - 1 == 24);

enum class SyncReply { Identify, Silent, Foreign };
enum class PacketReply { AsLoader, Ack, Nak, Silent, Stray };

struct LoaderPacket {
  Bytes wire;  // as received, start pair to checksum
  std::uint8_t command = 0;
  std::uint32_t address = 0;
  Bytes data;
  bool checksum_good = false;
};

class SimulatedAducLoader {
 public:
  // Flash as the loader sees it, at address 0: 62 KiB on an ADuC702x. It
  // starts programmed to 0x00 so that a missing erase shows.
  static constexpr std::size_t kFlashSize = 62 * 1024;
  static constexpr std::size_t kPageSize = 512;

  explicit SimulatedAducLoader(int master_fd, std::size_t flash_size = kFlashSize)
      : fd_(master_fd), flash_(flash_size, 0x00) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~SimulatedAducLoader() {
    stop_ = true;
    thread_.join();
  }
  SimulatedAducLoader(const SimulatedAducLoader&) = delete;
  SimulatedAducLoader& operator=(const SimulatedAducLoader&) = delete;

  // Replies to the next sync requests and packets, in order; when a list
  // runs out the loader answers as the real one does (or as `then` says).
  void ScriptSync(std::deque<SyncReply> replies) {
    std::lock_guard lock(mutex_);
    sync_script_ = std::move(replies);
  }
  void NeverAnswerSync() {
    std::lock_guard lock(mutex_);
    answers_sync_ = false;
  }
  void ScriptPackets(std::deque<PacketReply> replies, PacketReply then = PacketReply::AsLoader) {
    std::lock_guard lock(mutex_);
    packet_script_ = std::move(replies);
    packet_default_ = then;
  }
  // Every request and reply is also written to `trace` as one line, so that
  // a child process ending inside the download still shows what it sent.
  void TraceTo(std::FILE* trace) {
    std::lock_guard lock(mutex_);
    trace_ = trace;
  }

  int SyncRequests() const {
    std::lock_guard lock(mutex_);
    return sync_requests_;
  }
  std::vector<LoaderPacket> Packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
  }
  Bytes Flash() const {
    std::lock_guard lock(mutex_);
    return flash_;
  }
  std::size_t StrayBytes() const {
    std::lock_guard lock(mutex_);
    return stray_bytes_;
  }

  // For the paced system below: true once (and then false) after the loader
  // decided to leave a request unanswered.
  bool TakeSilence() {
    std::lock_guard lock(mutex_);
    const bool silent = silence_pending_;
    silence_pending_ = false;
    return silent;
  }
  void WaitForActivity(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    activity_.wait_for(lock, limit);
  }

 private:
  enum class State { Idle, Start2, Length, Body };

  void Serve() {
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) {
        continue;
      }
      std::uint8_t chunk[512];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) {
        continue;
      }
      for (ssize_t i = 0; i < got; ++i) {
        Take(chunk[i]);
      }
    }
  }

  void Take(std::uint8_t byte) {
    switch (state_) {
      case State::Idle:
        if (byte == 0x08) {
          OnSync();
        } else if (byte == 0x07) {
          partial_ = {byte};
          state_ = State::Start2;
        } else {
          Stray();
        }
        return;
      case State::Start2:
        if (byte == 0x0E) {
          partial_.push_back(byte);
          state_ = State::Length;
        } else {
          Stray();
          state_ = State::Idle;
        }
        return;
      case State::Length:
        partial_.push_back(byte);
        state_ = State::Body;
        return;
      case State::Body:
        partial_.push_back(byte);
        // N counted bytes follow the length byte, then the checksum.
        if (partial_.size() == 3U + partial_[2] + 1U) {
          state_ = State::Idle;
          OnPacket();
        }
        return;
    }
  }

  void Stray() {
    std::lock_guard lock(mutex_);
    ++stray_bytes_;
  }

  void OnSync() {
    SyncReply reply;
    {
      std::lock_guard lock(mutex_);
      ++sync_requests_;
      if (!sync_script_.empty()) {
        reply = sync_script_.front();
        sync_script_.pop_front();
      } else {
        reply = answers_sync_ ? SyncReply::Identify : SyncReply::Silent;
      }
      Trace("<- sync\n");
    }
    switch (reply) {
      case SyncReply::Identify:
        Send(kLoaderIdentification, 24, "-> identification\n");
        break;
      case SyncReply::Foreign:
        Send("Bootloader v2.0 ready\r\n?", 24, "-> foreign answer\n");
        break;
      case SyncReply::Silent:
        Silence();
        break;
    }
  }

  void OnPacket() {
    LoaderPacket packet;
    packet.wire = partial_;
    packet.command = partial_[3];
    packet.address = (std::uint32_t{partial_[4]} << 24) | (std::uint32_t{partial_[5]} << 16) |
                     (std::uint32_t{partial_[6]} << 8) | partial_[7];
    packet.data.assign(partial_.begin() + 8, partial_.end() - 1);
    unsigned sum = 0;
    for (std::size_t i = 2; i < partial_.size(); ++i) {
      sum += partial_[i];
    }
    packet.checksum_good = (sum & 0xFFU) == 0;

    PacketReply reply;
    {
      std::lock_guard lock(mutex_);
      packets_.push_back(packet);
      if (!packet_script_.empty()) {
        reply = packet_script_.front();
        packet_script_.pop_front();
      } else {
        reply = packet_default_;
      }
      char line[64];
      std::snprintf(line, sizeof line, "<- %c %08X +%zu\n", packet.command, packet.address,
                    packet.data.size());
      Trace(line);
    }
    switch (reply) {
      case PacketReply::AsLoader:
        if (Execute(packet)) {
          Send("\x06", 1, "-> ACK\n");
        } else {
          Send("\x07", 1, "-> NAK\n");
        }
        break;
      case PacketReply::Ack:
        Send("\x06", 1, "-> ACK\n");
        break;
      case PacketReply::Nak:
        Send("\x07", 1, "-> NAK\n");
        break;
      case PacketReply::Stray:
        Send("U", 1, "-> U\n");
        break;
      case PacketReply::Silent:
        Silence();
        break;
    }
  }

  // Carries out a packet as the loader would; false means it is refused.
  bool Execute(const LoaderPacket& packet) {
    std::lock_guard lock(mutex_);
    if (!packet.checksum_good) {
      return false;
    }
    if (packet.command == 'E' && packet.data.size() == 1) {
      const std::size_t pages = packet.data[0];
      if (pages == 0) {
        if (packet.address != 0) {
          return false;
        }
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        return true;
      }
      if (packet.address % kPageSize != 0 || packet.address + pages * kPageSize > flash_.size()) {
        return false;
      }
      std::fill_n(flash_.begin() + packet.address, pages * kPageSize, 0xFF);
      return true;
    }
    if (packet.command == 'W') {
      if (packet.address > flash_.size() || packet.data.size() > flash_.size() - packet.address) {
        return false;
      }
      for (std::size_t i = 0; i < packet.data.size(); ++i) {
        flash_[packet.address + i] &= packet.data[i];
      }
      return true;
    }
    return false;
  }

  void Send(const char* bytes, std::size_t count, const char* trace_line) {
    {
      std::lock_guard lock(mutex_);
      Trace(trace_line);
    }
    std::size_t done = 0;
    while (done < count) {
      const ssize_t wrote = write(fd_, bytes + done, count - done);
      if (wrote <= 0) {
        break;
      }
      done += static_cast<std::size_t>(wrote);
    }
    activity_.notify_all();
  }

  void Silence() {
    {
      std::lock_guard lock(mutex_);
      Trace("-> (silence)\n");
      silence_pending_ = true;
    }
    activity_.notify_all();
  }

  // Called with the mutex held.
  void Trace(const char* line) {
    if (trace_ != nullptr) {
      std::fputs(line, trace_);
      std::fflush(trace_);
    }
  }

  const int fd_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable activity_;

  State state_ = State::Idle;  // parser state, touched by the loader's thread only
  Bytes partial_;

  std::deque<SyncReply> sync_script_;
  bool answers_sync_ = true;
  std::deque<PacketReply> packet_script_;
  PacketReply packet_default_ = PacketReply::AsLoader;
  std::FILE* trace_ = nullptr;

  int sync_requests_ = 0;
  std::vector<LoaderPacket> packets_;
  Bytes flash_;
  std::size_t stray_bytes_ = 0;
  bool silence_pending_ = false;

  std::thread thread_;
};

// Time as the loader sets it: a wait for the port ends as soon as the
// loader's answer is readable, or at once when the loader chose silence, so
// that no test sits out a real half-second time-out. Pauses are skipped.
class LoaderPacedSystem final : public SystemInterface {
 public:
  explicit LoaderPacedSystem(SimulatedAducLoader& loader) : loader_(loader) {}

  int WaitReadable(int fd, std::uint32_t) override {
    // Bounds a wait that no request of ours is behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 0) > 0) {
        return 1;
      }
      if (loader_.TakeSilence()) {
        return 0;
      }
      loader_.WaitForActivity(std::chrono::milliseconds(2));
    }
    return 0;
  }
  void SleepMicroseconds(std::uint32_t) override {}
  std::time_t NowSeconds() override { return PosixSystem().NowSeconds(); }

 private:
  SimulatedAducLoader& loader_;
};

}  // namespace korvane::testing
