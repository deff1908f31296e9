// korvane-sim's own target models (the LPC boot ROM, the ADuC70xx loader)
// behind its line model, on the master side of a real pseudo-terminal inside
// the test process. korvane opens the slave as it opens a user's port.
//
// The target runs only when korvane waits for the port: this object is the
// operating-system seam (os/system_interface.h) for the test. At each
// wait it reads everything korvane has written to the master (a
// non-blocking read also pulls bytes still in the tty flip buffer), hands
// the bytes to the model, writes the model's answers to the master and only
// then reports whether korvane's descriptor is readable: after an answer it
// waits, bounded, for the bytes to cross the pseudo-terminal; silence costs
// no time. Answers that the line model holds back (--chunk gaps, --latency)
// are due on a clock of their own that each wait moves on by at most its
// time-out. No thread, no sleep: the run depends on nothing but the bytes.
//
// What the target did is read from the model afterwards: its transcript,
// flash, RAM and statistics.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/posix_system.h"
#include "sim/aduc_loader.h"
#include "sim/lpc_boot_rom.h"
#include "sim/sim_options.h"
#include "sim/target.h"
#include "sim/transcript.h"
#include "sim/wire.h"
#include "tests/support/pty_pair.h"

namespace korvane::testing {

// korvane-sim's options from its own command-line words, such as
// {"--part=LPC1768", "--fail=P:7:1"}; words it refuses fail the test.
sim::SimOptions SimArguments(const std::vector<std::string>& words);

// Bytes as the TEXT of korvane-sim's --replace writes them (\r, \n, \\,
// \xNN; colons and other bytes outside printable ASCII as \xNN).
std::string SimEscaped(std::string_view bytes);

class SimulatedTarget final : public PosixSystem {
 public:
  // The target of `options` at the start of a session (the host has just
  // opened the line). `flash_fill`: every flash byte holds this instead of
  // the erased 0xFF, as old firmware leaves it, so that a missing erase
  // shows. With `options.transcript` set, the transcript also goes to that
  // file as it happens (for runs in a child process).
  explicit SimulatedTarget(sim::SimOptions options,
                           std::optional<std::uint8_t> flash_fill = std::nullopt);
  ~SimulatedTarget() override = default;
  SimulatedTarget(const SimulatedTarget&) = delete;
  SimulatedTarget& operator=(const SimulatedTarget&) = delete;

  PtyPair& Pty() { return pty_; }
  // korvane's descriptor of the port: its waits give the target its turn.
  void AttachPort(int fd) { port_fd_ = fd; }

  int WaitReadable(int fd, std::uint32_t timeout_us) override;
  // Pauses cost nothing and are recorded.
  void SleepMicroseconds(std::uint32_t us) override { sleeps_.push_back(us); }
  // Moves on by `seconds_per_wait` at every wait for the port.
  std::chrono::nanoseconds MonotonicNow() override { return std::chrono::seconds(now_seconds_); }
  // The port's modem lines: `on_modem_lines` when set, otherwise the
  // pseudo-terminal's own answer (it has none).
  int ChangeModemLines(int fd, ModemLineChange change, int lines) override {
    return on_modem_lines ? on_modem_lines(fd, change, lines)
                          : PosixSystem::ChangeModemLines(fd, change, lines);
  }

  // An LPC target past "?", "Synchronized" and the crystal line: the host's
  // side of the handshake goes to the model directly, its answers nowhere.
  void SynchroniseDirectly(std::string_view crystal = "12000");
  // The model takes what korvane has sent since it last waited; what it
  // answers stays on the line.
  void Settle();
  // The reset line pulses: the model takes what korvane sent before, then
  // starts again in its boot loader; answers not yet out are lost.
  void Reset();

  [[nodiscard]] sim::Target& Model() { return *target_; }
  [[nodiscard]] sim::LpcBootRom& Lpc();
  [[nodiscard]] sim::AducLoader& Aduc();
  [[nodiscard]] const sim::SimOptions& Options() const { return options_; }

  [[nodiscard]] const std::vector<std::string>& Transcript() const { return transcript_.Lines(); }
  // The fields of every transcript line of `kind` ("cmd", "sync", "packet").
  [[nodiscard]] std::vector<std::string> Events(std::string_view kind) const;
  // The LPC command lines in the order the model took them.
  [[nodiscard]] std::vector<std::string> Commands() const;
  // `count` bytes of flash from `address` (LPC18xx/43xx: 0x1A000000 on).
  [[nodiscard]] std::vector<std::uint8_t> FlashAt(std::uint32_t address, std::size_t count) const;
  // Every byte korvane sent, in order.
  [[nodiscard]] const std::string& HostBytes() const { return host_bytes_; }

  [[nodiscard]] int PortWaits() const { return port_waits_; }
  [[nodiscard]] const std::vector<std::uint32_t>& Sleeps() const { return sleeps_; }

  std::time_t seconds_per_wait = 0;
  // Waits for other descriptors (the console keyboard); none is ready
  // unless this says so.
  std::function<int(int, std::uint32_t)> other_wait;
  std::function<int(int, ModemLineChange, int)> on_modem_lines;

 private:
  void TakeHostBytes();
  void Feed(std::string_view bytes);
  // Writes what the line has due, moving the line's clock on to its next
  // answer within `timeout_us` if nothing is due now; true when something
  // went out.
  bool SendDue(std::uint32_t timeout_us);
  std::size_t WriteToMaster(std::string_view bytes);
  bool PortReadable(int timeout_ms) const;

  sim::SimOptions options_;  // the model keeps a reference to its faults
  PtyPair pty_;
  sim::Transcript transcript_;
  sim::Wire wire_;
  std::unique_ptr<sim::Target> target_;
  sim::LpcBootRom* lpc_ = nullptr;
  sim::AducLoader* aduc_ = nullptr;

  int port_fd_ = -1;
  sim::Clock::time_point clock_ = sim::Clock::time_point() + std::chrono::hours(1);
  std::string host_bytes_;
  int port_waits_ = 0;
  std::time_t now_seconds_ = 1700000000;
  std::vector<std::uint32_t> sleeps_;
};

}  // namespace korvane::testing
