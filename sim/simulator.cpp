#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "sim/target_factory.h"
#include "sim/aduc_loader.h"
#include "sim/exit_status.h"
#include "sim/lpc_boot_rom.h"

namespace korvane::sim {
namespace {

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

timespec ToTimespec(Clock::duration duration) {
  if (duration < Clock::duration::zero()) duration = Clock::duration::zero();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

Simulator::Simulator(SimOptions options)
    : options_(std::move(options)), fifo_(options_.fifo) {}

void Simulator::Say(const std::string& line) const {
  if (!options_.quiet) std::fprintf(stderr, "korvane-sim: %s\n", line.c_str());
}

bool Simulator::Setup() {
  if (!CheckFlashOut()) return false;
  if (!options_.transcript.empty() && !transcript_.OpenFile(options_.transcript)) {
    std::fprintf(stderr, "korvane-sim: cannot write %s: %s\n", options_.transcript.c_str(),
                 std::strerror(errno));
    return false;
  }
  std::string error;
  pty_ = PtyEndpoint::Create(error);
  if (!pty_) {
    std::fprintf(stderr, "korvane-sim: %s\n", error.c_str());
    return false;
  }
  PtyEndpoint* pty = &*pty_;
  wire_ = std::make_unique<Wire>(options_.line, options_.faults, transcript_,
                                 [pty] { return pty->CurrentBaud(); });
  target_ = MakeTarget(options_, transcript_, *wire_, [pty] { return pty->CurrentBaud(); });
  if (!options_.flash_in.empty() && !IsIntelHexName(options_.flash_in)) {
    // A raw flash file has the layout --flash-out writes (on two-bank parts
    // bank B follows bank A), so a saved flash loads back whole.
    auto contents = ReadWholeFile(options_.flash_in);
    if (!contents) {
      std::fprintf(stderr, "korvane-sim: cannot read %s\n", options_.flash_in.c_str());
      return false;
    }
    std::vector<std::uint8_t> flash = target_->FlashContents();
    std::copy_n(contents->begin(), std::min(contents->size(), flash.size()), flash.begin());
    target_->LoadFlash(flash);
  } else if (!options_.flash_in.empty()) {
    auto image = ReadImageFile(options_.flash_in, target_->FlashBase(), error);
    if (!image) {
      std::fprintf(stderr, "korvane-sim: %s\n", error.c_str());
      return false;
    }
    std::vector<std::uint8_t> flash = target_->FlashContents();
    for (const ImageRun& run : image->runs) {
      for (std::size_t i = 0; i < run.bytes.size(); ++i) {
        std::size_t offset = 0;
        if (target_->FlashOffsetOf(static_cast<std::uint32_t>(run.address + i), offset)) {
          flash[offset] = run.bytes[i];
        }
      }
    }
    target_->LoadFlash(flash);
  }
  if (!options_.expect.empty()) {
    expected_ = ReadImageFile(options_.expect, target_->FlashBase(), error);
    if (!expected_) {
      std::fprintf(stderr, "korvane-sim: %s\n", error.c_str());
      return false;
    }
  }
  if (!options_.link.empty()) {
    // Replace an old link, never a file that is something else.
    char old[4096];
    if (::readlink(options_.link.c_str(), old, sizeof old) >= 0) ::unlink(options_.link.c_str());
    if (::symlink(pty_->SlavePath().c_str(), options_.link.c_str()) != 0) {
      std::fprintf(stderr, "korvane-sim: cannot link %s: %s\n", options_.link.c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  std::printf("%s\n", pty_->SlavePath().c_str());
  std::fflush(stdout);

  std::string description = target_->Name();
  if (options_.lpc_part) {
    const LpcPart& part = *options_.lpc_part;
    description += " (ID " + Hex32(part.id) + ", " + std::to_string(part.flash_kib) +
                   " KiB flash, " + std::to_string(part.ram_kib) + " KiB RAM)";
  }
  Say(description + " on " + pty_->SlavePath() +
      (options_.link.empty() ? "" : " (" + options_.link + ")"));
  if (pty_->WatchFd() < 0) {
    Say("cannot watch the device; one session for the whole run");
    BeginSession();
  }
  return true;
}

bool Simulator::CheckFlashOut() const {
  if (options_.flash_out.empty()) return true;
  const std::string& path = options_.flash_out;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fprintf(stderr, "korvane-sim: cannot write %s: %s\n", path.c_str(), std::strerror(EISDIR));
    return false;
  }
  // The file is written aside and renamed into place: creating the aside
  // file proves both, in the folder where they will happen.
  const std::string temporary = path + ".part";
  const UniqueFd probe(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!probe.Valid()) {
    std::fprintf(stderr, "korvane-sim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  ::unlink(temporary.c_str());
  return true;
}

void Simulator::BeginSession() {
  pty_->DropUnreadOutput();
  wire_->BeginSession();
  fifo_.Clear();
  recorded_rate_ = 0;
  host_gone_ = false;
  session_host_bytes_ = 0;
  target_->BeginSession();
  session_active_ = true;
}

void Simulator::DrainHost() {
  ReadHost();
  if (!session_active_) return;
  const auto far = Clock::now() + std::chrono::hours(24);
  wire_->ResumeHost(far);
  std::vector<std::uint8_t> arrived = fifo_.TakeAll();
  const std::vector<std::uint8_t> on_line = wire_->TakeArrived(far);
  arrived.insert(arrived.end(), on_line.begin(), on_line.end());
  wire_->SetNow(far);
  target_->Receive(arrived);
}

void Simulator::DeliverArrived(Clock::time_point now) {
  if (fifo_.Active()) {
    DeliverThroughFifo(now);
    return;
  }
  // The target takes each byte at the moment it came off the wire, even
  // when this wake is late: its answers are timed from there.
  while (const auto at = wire_->NextArrival()) {
    if (*at > now) break;
    wire_->SetNow(*at);
    const std::vector<std::uint8_t> arrived = wire_->TakeArrived(*at);
    target_->Receive(arrived);
  }
}

void Simulator::DeliverThroughFifo(Clock::time_point now) {
  // Arrivals and the ends of the ROM's busy spells, in the order they
  // happened.
  while (session_active_) {
    const std::optional<Clock::time_point> arrival = wire_->NextArrival();
    const std::optional<Clock::time_point> take = fifo_.NextTake();
    const bool arrival_due = arrival && *arrival <= now;
    const bool take_due = take && *take <= now;
    if (!arrival_due && !take_due) return;
    const Clock::time_point at = take_due && (!arrival_due || *take <= *arrival) ? *take : *arrival;
    wire_->SetNow(at);
    if (at == arrival) {
      for (const std::uint8_t byte : wire_->TakeArrived(at)) {
        if (!fifo_.Arrive(byte) && fifo_.Lost() == 1) {
          transcript_.Record("fault", "receive FIFO overrun at host byte " +
                                          std::to_string(wire_->BytesIn()) + ": bytes lost");
        }
        SendFlowControl(at);
      }
    }
    while (const std::optional<std::uint8_t> byte = fifo_.TakeOne(at, target_->ReadsLines())) {
      const std::uint8_t one[] = {*byte};
      target_->Receive(one);
      SendFlowControl(at);
    }
  }
}

void Simulator::SendFlowControl(Clock::time_point at) {
  const FlowSignal signal = fifo_.TakeSignal();
  if (signal == FlowSignal::kNone) return;
  // A UART sends its flow-control characters ahead of any queued answer,
  // and a USB bridge acts on them itself: they take one byte time to reach
  // the host, without the answer latency.
  const char character = signal == FlowSignal::kXoff ? '\x13' : '\x11';
  if (::write(pty_->MasterFd(), &character, 1) != 1) {
    // A host that reads nothing any more misses it; the line model still
    // pauses it below.
  }
  const Clock::time_point heard = at + wire_->ByteDuration();
  if (signal == FlowSignal::kXon) {
    wire_->ResumeHost(heard);
  } else if (!options_.host_ignores_xoff && pty_->HostHonoursXoff()) {
    wire_->PauseHost(heard);
  }
}

void Simulator::EndSession(bool drain) {
  if (!session_active_) return;
  if (drain) DrainHost();
  if (!session_active_) return;  // the drain hung the line up and ended it
  session_active_ = false;
  const std::uint64_t in = wire_->BytesIn();
  const std::uint64_t out = wire_->BytesOut();
  wire_->Clear();
  pty_->DropUnreadOutput();
  if (fifo_.Active()) {
    transcript_.Record("flow", "xoff=" + std::to_string(fifo_.Xoffs()) +
                                   " lost=" + std::to_string(fifo_.Lost()));
  }
  for (const std::string& line : target_->EndSession()) Say(line);
  Say("  " + std::to_string(in) + " bytes received, " + std::to_string(out) + " sent");
  CompareWithExpected();
  WriteFlashFile();
  if (options_.once) stop_ = true;
}

void Simulator::CompareWithExpected() {
  if (!expected_) return;
  const std::vector<std::uint8_t> flash = target_->FlashContents();
  std::size_t differing = 0;
  std::size_t outside = 0;
  std::string first;
  for (const ImageRun& run : expected_->runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const auto address = static_cast<std::uint32_t>(run.address + i);
      std::size_t offset = 0;
      if (!target_->FlashOffsetOf(address, offset)) {
        ++outside;
        continue;
      }
      if (flash[offset] != run.bytes[i]) {
        if (differing++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, " first at %s: expected 0x%02X, found 0x%02X",
                        Hex32(address).c_str(), run.bytes[i], flash[offset]);
          first = text;
        }
      }
    }
  }
  const bool match = differing == 0 && outside == 0;
  const std::string fields =
      std::string(match ? "match" : "differ") + " bytes=" + std::to_string(expected_->ByteCount()) +
      " differing=" + std::to_string(differing) + " outside=" + std::to_string(outside);
  transcript_.Record("verdict", fields);
  if (match) {
    Say("verdict: flash matches " + options_.expect + " (" +
        std::to_string(expected_->ByteCount()) + " bytes)");
  } else {
    Say("verdict: flash does NOT match " + options_.expect + ": " + std::to_string(differing) +
        " bytes differ," + first + (outside ? ", " + std::to_string(outside) +
                                                  " bytes lie outside the flash"
                                            : std::string()));
  }
  exit_status_ = match ? kSimExitOk : kSimExitDiffers;
}

void Simulator::ReportMissingVerdict(bool time_limit) {
  if (!expected_ || sessions_ended_by_host_ > 0) return;
  transcript_.Record("verdict", "none");
  // Said even with --quiet: it is why the status is not 0.
  std::fprintf(stderr, "korvane-sim: no verdict on %s: no host session ended before %s\n",
               options_.expect.c_str(),
               time_limit ? "the time limit" : "the simulator was stopped");
  exit_status_ = kSimExitNoVerdict;
}

void Simulator::WriteFlashFile() {
  if (options_.flash_out.empty()) return;
  // Written aside and renamed, so a reader never sees half a file.
  const std::string temporary = options_.flash_out + ".part";
  const std::vector<std::uint8_t> flash = target_->FlashContents();
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    if (!file) {
      std::fprintf(stderr, "korvane-sim: cannot write %s\n", temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), options_.flash_out.c_str()) != 0) {
    std::fprintf(stderr, "korvane-sim: cannot write %s: %s\n", options_.flash_out.c_str(),
                 std::strerror(errno));
  }
}

void Simulator::ReadHost() {
  if (host_gone_) return;
  std::uint8_t buffer[4096];
  while (true) {
    const ssize_t got = ::read(pty_->MasterFd(), buffer, sizeof buffer);
    if (got > 0) {
      // Bytes with no session (no host opened the device) go nowhere.
      if (session_active_) {
        auto bytes = std::span(buffer, static_cast<std::size_t>(got));
        const std::optional<std::uint64_t> limit = options_.faults.hang_up_after;
        if (limit && session_host_bytes_ + bytes.size() >= *limit) {
          bytes = bytes.first(static_cast<std::size_t>(*limit - session_host_bytes_));
        }
        session_host_bytes_ += bytes.size();
        if (options_.record_host && !bytes.empty()) {
          transcript_.Record("host", Printable(std::string_view(
                                         reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        }
        NoteLineRate();
        wire_->HostBytes(bytes, Clock::now());
        if (limit && session_host_bytes_ >= *limit) {
          HangUp();
          return;
        }
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EIO) host_gone_ = true;
    break;
  }
}

void Simulator::NoteLineRate() {
  const std::uint32_t rate = pty_->CurrentBaud();
  if (rate == recorded_rate_) return;
  recorded_rate_ = rate;
  transcript_.Record("line", "baud=" + std::to_string(rate));
}

void Simulator::HangUp() {
  transcript_.Record("fault", "hang-up after " + std::to_string(session_host_bytes_) +
                                  " host bytes");
  EndSession(false);
  // Closing the master (and the simulator's own hold on the slave) hangs the
  // host's descriptor up: its reads end, its writes fail with EIO, and the
  // device node is gone, as when a USB adapter is pulled out.
  pty_.reset();
  host_gone_ = true;
  stop_ = true;
}

bool Simulator::WriteDue(Clock::time_point now) {
  if (!session_active_) return false;
  while (true) {
    const std::string_view due = wire_->Due(now);
    if (due.empty()) return false;
    const ssize_t written = ::write(pty_->MasterFd(), due.data(), due.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: the host is not reading; wait for room.
      return errno == EAGAIN;
    }
    wire_->Sent(static_cast<std::size_t>(written), now);
  }
}

void Simulator::HandleOpenClose() {
  const std::vector<int> changes = pty_->ReadOpenCloseEvents();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i] > 0 && clients_++ == 0) {
      BeginSession();
    } else if (changes[i] < 0 && clients_ > 0 && --clients_ == 0) {
      // When the device was opened again already, what waits on the line is
      // the new host's.
      const bool reopened =
          std::find(changes.begin() + static_cast<long>(i) + 1, changes.end(), +1) != changes.end();
      ++sessions_ended_by_host_;
      EndSession(!reopened);
    }
  }
}

int Simulator::Run() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : {SIGUSR1, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal_number);
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  UniqueFd signal_fd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));

  if (!Setup()) return kSimExitSetup;
  if (options_.line.emulate_speed || options_.line.latency.count() != 0) {
    // A paced line wakes once a byte; the kernel's default slack (50 us)
    // would add more than half a byte time at 115200 baud to every wake.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }
  const auto started = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (options_.time_limit_seconds) {
    deadline = started + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(*options_.time_limit_seconds));
  }

  bool time_limit_reached = false;
  while (!stop_) {
    Clock::time_point now = Clock::now();
    if (session_active_) {
      DeliverArrived(now);
      wire_->SetNow(now);
    }
    const bool blocked = WriteDue(now);
    if (deadline && now >= *deadline) {
      Say("time limit reached");
      time_limit_reached = true;
      break;
    }

    std::optional<Clock::time_point> wake = deadline;
    if (session_active_ && !blocked) {
      if (auto next = wire_->NextEvent(); next && (!wake || *next < *wake)) wake = next;
      if (auto next = fifo_.NextTake(); next && (!wake || *next < *wake)) wake = next;
    }
    pollfd fds[3] = {
        {pty_->MasterFd(), static_cast<short>((host_gone_ ? 0 : POLLIN) | (blocked ? POLLOUT : 0)),
         0},
        {pty_->WatchFd(), POLLIN, 0},
        {signal_fd.Get(), POLLIN, 0},
    };
    timespec timeout{};
    if (wake) {
      Clock::duration left = *wake - now;
      // Spinning: sleep until shortly before the moment, then poll.
      left = left > options_.line.spin ? left - options_.line.spin : Clock::duration::zero();
      timeout = ToTimespec(left);
    }
    const int ready = ::ppoll(fds, 3, wake ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "korvane-sim: poll: %s\n", std::strerror(errno));
      break;
    }
    if (ready <= 0) continue;

    if (fds[2].revents & POLLIN) {
      signalfd_siginfo info{};
      while (::read(signal_fd.Get(), &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGUSR1) {
          WriteFlashFile();
          Say("flash written on request");
        } else {
          stop_ = true;
        }
      }
    }
    // Openings and closings first: a host's first bytes come with its
    // opening, and a closing host's last bytes are drained into its session.
    if (fds[1].revents & POLLIN) HandleOpenClose();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!session_active_ && pty_->WatchFd() >= 0 && pty_->BytesWaiting() > 0) {
        // Bytes with no session: the opening of their host is still queued
        // (it always comes before the host's first write), or the host opened
        // the device before the watch existed.
        HandleOpenClose();
        if (!session_active_) {
          clients_ = 1;
          BeginSession();
        }
      }
      ReadHost();
    }
  }

  // Without the open/close watch the one session lasts the whole run, and
  // its end here is the only end there is.
  if (session_active_ && pty_->WatchFd() < 0) ++sessions_ended_by_host_;
  EndSession();
  ReportMissingVerdict(time_limit_reached);
  WriteFlashFile();
  if (!options_.link.empty()) ::unlink(options_.link.c_str());
  return exit_status_;
}

}  // namespace korvane::sim
