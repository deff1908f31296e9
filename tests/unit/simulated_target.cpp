/*
 * Runs korvane-sim's target model behind a pseudo-terminal, giving it a turn only when korvane
 * waits on the port. WaitReadable counts the wait and moves the fake seconds on. TakeHostBytes
 * then drains the non-blocking master into the wire model and hands whatever has arrived to the
 * target. SendDue writes out what the wire has due, moving the wire's clock on to its next event
 * within the wait's time-out. Last, the slave side is polled. The wire and the target share one
 * transcript, which Events, Commands and FlashAt read afterwards.
 */
#include "tests/unit/simulated_target.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <stdexcept>

#include "sim/target_factory.h"

namespace korvane::testing {

namespace {

// How long an answer written to the master may take to reach the slave.
constexpr int kAnswerCrossingMs = 5000;

}  // namespace

// A refusal marks the test failed but still returns default-constructed options, so the caller
// always gets a value.
sim::SimOptions SimArguments(const std::vector<std::string>& words) {
  std::string error;
  std::optional<sim::SimOptions> options = sim::ParseSimOptions(words, error);
  if (!options) {
    ADD_FAILURE() << "korvane-sim refuses its arguments: " << error;
    return {};
  }
  return *std::move(options);
}

std::string SimEscaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F || c == ':') {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      text += "\\x";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0x0F];
    } else {
      text += c;
    }
  }
  return text;
}

SimulatedTarget::SimulatedTarget(sim::SimOptions options, std::optional<std::uint8_t> flash_fill)
    : options_(std::move(options)),
      wire_(options_.line, options_.faults, transcript_, [] { return std::uint32_t{0}; }) {
  // A transcript file that cannot be opened only fails the test; the in-memory transcript still
  // fills.
  if (!options_.transcript.empty() && !transcript_.OpenFile(options_.transcript)) {
    ADD_FAILURE() << "cannot write " << options_.transcript;
  }
  ::fcntl(pty_.Master(), F_SETFL, ::fcntl(pty_.Master(), F_GETFL) | O_NONBLOCK);
  target_ = sim::MakeTarget(options_, transcript_, wire_);
  // Each of these pointers is null unless the model has that type, and Lpc and Aduc throw when
  // theirs is null.
  lpc_ = dynamic_cast<sim::LpcBootRom*>(target_.get());
  aduc_ = dynamic_cast<sim::AducLoader*>(target_.get());
  // The fill vector takes the size of the model's flash, so every byte is replaced.
  if (flash_fill) {
    target_->LoadFlash(std::vector<std::uint8_t>(target_->FlashContents().size(), *flash_fill));
  }
  // The wire and the model start their sessions only after the optional flash load, at the
  // starting clock.
  wire_.BeginSession();
  wire_.SetNow(clock_);
  target_->BeginSession();
}

sim::LpcBootRom& SimulatedTarget::Lpc() {
  if (lpc_ == nullptr) throw std::logic_error("the simulated target is no LPC boot ROM");
  return *lpc_;
}

sim::AducLoader& SimulatedTarget::Aduc() {
  if (aduc_ == nullptr) throw std::logic_error("the simulated target is no ADuC70xx loader");
  return *aduc_;
}

int SimulatedTarget::WaitReadable(int fd, std::uint32_t timeout_us) {
  // Other descriptors are answered by other_wait, or reported not ready when it is unset.
  if (fd != port_fd_) {
    return other_wait ? other_wait(fd, timeout_us) : 0;
  }
  ++port_waits_;
  now_seconds_ += seconds_per_wait;
  TakeHostBytes();
  // Once an answer has gone out, the wait allows up to 5 s for it to cross to the slave. If it
  // does not arrive, the test fails.
  if (SendDue(timeout_us)) {
    if (PortReadable(kAnswerCrossingMs)) return 1;
    ADD_FAILURE() << "the simulated target's answer did not reach the port";
    return 0;
  }
  // Silence, or what korvane has not read yet.
  return PortReadable(0) ? 1 : 0;
}

void SimulatedTarget::TakeHostBytes() {
  std::uint8_t buffer[4096];
  // The loop reads until EAGAIN, end of data or an error, and retries only on EINTR. Every chunk
  // is recorded in host_bytes_ and passed to the wire.
  for (;;) {
    const ssize_t got = ::read(pty_.Master(), buffer, sizeof buffer);
    if (got > 0) {
      const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(got));
      host_bytes_.append(reinterpret_cast<const char*>(buffer), bytes.size());
      wire_.HostBytes(bytes, clock_);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // EAGAIN: all taken
  }
  wire_.SetNow(clock_);
  // Only bytes the wire reports as arrived by now reach the model. Bytes still in transit stay on
  // the wire until a later wait.
  const std::vector<std::uint8_t> arrived = wire_.TakeArrived(clock_);
  if (!arrived.empty()) target_->Receive(arrived);
}

bool SimulatedTarget::SendDue(std::uint32_t timeout_us) {
  const sim::Clock::time_point limit = clock_ + std::chrono::microseconds(timeout_us);
  bool sent = false;
  for (;;) {
    const std::string_view due = wire_.Due(clock_);
    if (!due.empty()) {
      const std::size_t written = WriteToMaster(due);
      wire_.Sent(written, clock_);
      sent = true;
      // A partial write ends the turn at once; the rest is written at korvane's next wait.
      if (written < due.size()) return true;
      continue;
    }
    if (sent) return true;
    const std::optional<sim::Clock::time_point> next = wire_.NextEvent();
    // An event not after now, with nothing due, is treated as no event, since moving to it would
    // loop forever. Example: clock T, time-out 500 µs, next event T+200 µs: the clock moves to
    // T+200 µs and the loop retries. With the next event at T+800 µs instead, the clock goes to
    // T+500 µs and false is returned.
    if (!next || *next > limit || *next <= clock_) {
      clock_ = std::max(clock_, limit);
      wire_.SetNow(clock_);
      return false;
    }
    clock_ = *next;
    wire_.SetNow(clock_);
  }
}

std::size_t SimulatedTarget::WriteToMaster(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(pty_.Master(), bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // korvane has not read what came before: the rest goes at its next wait.
      pollfd entry{pty_.Master(), POLLOUT, 0};
      // When the buffer stays full for 5 s, the count written so far is returned short.
      if (::poll(&entry, 1, kAnswerCrossingMs) != 1) break;
    } else {
      ADD_FAILURE() << "the simulated target could not write to the pseudo-terminal";
      break;
    }
  }
  return done;
}

bool SimulatedTarget::PortReadable(int timeout_ms) const {
  pollfd entry{port_fd_, POLLIN, 0};
  // With a time-out of 0 this only checks; poll returns 1 when the single descriptor is ready.
  return ::poll(&entry, 1, timeout_ms) == 1;
}

void SimulatedTarget::Feed(std::string_view bytes) {
  // Bytes go straight to the model, past the pseudo-terminal and the wire's timing.
  target_->Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SimulatedTarget::SynchroniseDirectly(std::string_view crystal) {
  Feed("?");
  Feed("Synchronized\r\n");
  Feed(std::string(crystal) + "\r\n");
  // Clearing the wire drops the model's answers to the handshake, so korvane never reads them.
  wire_.Clear();
  const std::vector<std::string> crystals = Events("crystal");
  EXPECT_EQ(crystals, std::vector<std::string>{std::string(crystal)})
      << "the simulated boot ROM did not take the handshake";
}

void SimulatedTarget::Settle() { TakeHostBytes(); }

void SimulatedTarget::Reset() {
  // Host bytes are taken first, so the model handles what was sent before the reset.
  TakeHostBytes();
  target_->Reset();
  wire_.Clear();
}

std::vector<std::string> SimulatedTarget::Events(std::string_view kind) const {
  std::vector<std::string> fields;
  for (const std::string& line : transcript_.Lines()) {
    // The space check keeps kind "cmd" from matching "cmdx ...". A line "cmd 0 R" gives the field
    // "0 R", and a bare "cmd" gives an empty field.
    if (line.size() > kind.size() && line.starts_with(kind) && line[kind.size()] == ' ') {
      fields.push_back(line.substr(kind.size() + 1));
    } else if (line == kind) {
      fields.emplace_back();
    }
  }
  return fields;
}

std::vector<std::string> SimulatedTarget::Commands() const {
  // "cmd CODE LINE[ (injected)]"
  std::vector<std::string> commands;
  for (std::string command : Events("cmd")) {
    // Everything up to the first space goes, which is the code. With no space, find gives npos,
    // npos + 1 wraps to 0 and nothing is erased.
    command.erase(0, command.find(' ') + 1);
    constexpr std::string_view kInjected = " (injected)";
    if (command.ends_with(kInjected)) command.resize(command.size() - kInjected.size());
    commands.push_back(std::move(command));
  }
  return commands;
}

std::vector<std::uint8_t> SimulatedTarget::FlashAt(std::uint32_t address, std::size_t count) const {
  const std::vector<std::uint8_t> flash = target_->FlashContents();
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t offset = 0;
    // The first address outside the flash fails the test, and the result is shorter than count.
    if (!target_->FlashOffsetOf(static_cast<std::uint32_t>(address + i), offset)) {
      ADD_FAILURE() << "address 0x" << std::hex << address + i << " is not in the flash";
      break;
    }
    bytes.push_back(flash[offset]);
  }
  return bytes;
}

}  // namespace korvane::testing
