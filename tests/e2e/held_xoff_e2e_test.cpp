// A target that says XOFF in the middle of a streamed write and never says
// XON, end to end: korvane-sim's boot ROM always says XON again, so the
// target here is a scripted LPC1768 boot ROM on a pseudo-terminal of the
// test's own. It answers the handshake and every command as the user
// manual has it, takes the write command, and holds XOFF from then on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

constexpr char kXoff = 0x13;

class StallingBootRom {
 public:
  StallingBootRom() {
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name_, &raw, nullptr) != 0) return;
    worker_ = std::thread([this] { Serve(); });
  }
  ~StallingBootRom() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  StallingBootRom(const StallingBootRom&) = delete;
  StallingBootRom& operator=(const StallingBootRom&) = delete;

  [[nodiscard]] std::string Device() const { return name_; }
  [[nodiscard]] bool Stalled() const { return stalled_; }

 private:
  void Send(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }

  // One line from the host, without its line end.
  void Answer(const std::string& line) {
    const std::string echo = echo_ ? line + "\r\n" : "";
    if (line == "Synchronized" || line == "12000") {
      Send(echo + "OK\r\n");
    } else if (line == "J") {
      Send(echo + "0\r\n637615927\r\n");  // LPC1768
    } else if (line == "K") {
      Send(echo + "0\r\n4\r\n1\r\n");
    } else if (line == "A 0") {
      Send(echo + "0\r\n");
      echo_ = false;
    } else if (line.starts_with("W ")) {
      // The data that follows fills the receive FIFO: XOFF, and no XON.
      Send(echo + "0\r\n" + std::string(1, kXoff));
      stalled_ = true;
    } else {
      Send(echo + "0\r\n");
    }
  }

  void Serve() {
    std::string pending;
    while (!stop_) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0 || stalled_) continue;  // held: nothing more is taken in
      pending.append(buffer, static_cast<std::size_t>(got));
      if (!synchronised_) {
        if (pending.find('?') != std::string::npos) {
          Send("Synchronized\r\n");
          synchronised_ = true;
        }
        pending.clear();
        continue;
      }
      for (std::size_t end = pending.find('\n'); end != std::string::npos && !stalled_;
           end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Answer(line);
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  char name_[256] = {};
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stalled_{false};
  bool synchronised_ = false;
  bool echo_ = true;
};

TEST(HeldXoff, AStalledStreamedWriteEndsOnceAfterTheStallLimit) {
  ScopedTempDir dir;
  std::vector<std::uint8_t> image(8 * 1024);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::ofstream(dir.File("fw.hex"), std::ios::binary) << IntelHexText(0, image);
  StallingBootRom rom;
  ASSERT_FALSE(rom.Device().empty());

  const auto started = std::chrono::steady_clock::now();
  const ProcessResult run = RunKorvane(
      {"-stream", dir.File("fw.hex"), rom.Device(), "115200", "12000"}, milliseconds(60000));
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_TRUE(rom.Stalled());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 7) << run.out;
  EXPECT_EQ(Occurrences(run.out,
                        "Write to COM-Port failed: it took nothing for 10 s (the target's XOFF "
                        "was never followed by XON)\n"),
            1U)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("(the target's XOFF was never followed by XON)\n")) << run.out;
  EXPECT_EQ(run.out.find("ErrorString"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Wrong answer"), std::string::npos) << run.out;
  // The 10 s of the limit, and not a second wait behind them. The bound
  // leaves room for a loaded machine; the old behaviour took 39 s.
  EXPECT_GE(took, std::chrono::seconds(10));
  EXPECT_LT(took, std::chrono::seconds(25));
}

}  // namespace
}  // namespace korvane::e2e
