// One exchange with the target runs through here: a block goes out on the
// backend with its half-duplex reflection taken off again, and reads take
// what the line set aside first, then what the backend brings.
#include "serial/serial_port.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "base/debug_output.h"
#include "base/wait_units.h"
#include "os/system_interface.h"
#include "os/write_all.h"
#include "serial/network/network_backend.h"
#include "serial/network/network_port.h"
#include "serial/port_wait.h"
#include "serial/tty_backend.h"

namespace korvane {

namespace {

// Pause after each block with "-writedelay", for slow targets and adapters
// that lose bytes when driven back to back.
constexpr std::chrono::milliseconds kWriteDelay{100};

}  // namespace

SerialPort::SerialPort(Output& out, SystemInterface& system)
    : out_(out),
      system_(system),
      backend_(std::make_unique<TtyBackend>(out, system, -1, nullptr)) {}
SerialPort::~SerialPort() { Close(); }

void SerialPort::TakeOptions(const PortOptions& options) {
  name_ = options.SerialPortName;
  write_delay_ = options.WriteDelay;
  half_duplex_ = options.HalfDuplex;
}

Result SerialPort::Open(const PortOptions& options) {
  TakeOptions(options);
  std::unique_ptr<PortBackend> opened;
  const Result result =
      IsNetworkPortName(name_)
          ? NetworkBackend::Open(out_, system_, name_, options.BaudRateText, opened)
          : TtyBackend::Open(out_, system_, name_, options.BaudRateText, opened);
  if (opened) {
    backend_ = std::move(opened);
  }
  return result;
}

void SerialPort::Use(std::unique_ptr<PortBackend> backend, const PortOptions& options) {
  Close();
  TakeOptions(options);
  backend_ = std::move(backend);
}

void SerialPort::Close() {
  if (!IsOpen()) {
    return;
  }
  backend_ = std::make_unique<TtyBackend>(out_, system_, -1, name_);
  line_ = HalfDuplexFilter{};
  carried_.clear();
  gone_error_ = 0;
}

void SerialPort::Send(std::span<const std::byte> bytes) {
  out_.DumpString(4, bytes.data(), bytes.size(), "Sending ");
  if (Gone()) {
    return;  // said once already; nothing reaches the target any more
  }
  // One-wire and K-Line adapters hear every byte sent: the reflection is
  // taken off the line before anyone reads an answer.
  const bool reflected = half_duplex_ && !bytes.empty();
  if (reflected) {
    line_.SetAsideWaitingInput(*backend_);
  }
  if (const int error = backend_->Write(bytes); error != 0) {
    if (error == ETIMEDOUT) {
      out_.Printf(1, "Write to COM-Port failed: it took nothing for %d s (the target's XOFF "
                  "was never followed by XON)\n", kWriteStallLimitMs / 1000);
      // No further write or wait: the limit is for the whole run.
      gone_error_ = ETIMEDOUT;
      return;
    }
    out_.Printf(1, "Write to COM-Port failed: %s\n", std::strerror(error));
    if (backend_->WriteFailureMeansGone(error)) {
      NoteGone(error);
      return;
    }
  }
  if (reflected) {
    line_.DropReflection(out_, system_, *backend_, bytes);
  }
  if (write_delay_) {
    system_.SleepMicroseconds(WholeMicroseconds(kWriteDelay));
  }
}

std::size_t SerialPort::ReceiveOnce(std::span<std::byte> buffer, std::uint32_t& budget) {
  std::size_t read_count = 0;
  if (line_.TakeFault()) {
    // A half-duplex line spoilt the block just sent: no answer to it counts.
    budget = 0;
  } else if (const std::size_t held = line_.TakeSetAsideInput(buffer); held > 0) {
    // Target bytes that were waiting when a block went out on a half-duplex
    // line: they come first, as they did on the wire.
    read_count = held;
  } else if (Gone()) {
    // Nothing can come from a port that went away: no waiting for it.
    budget = 0;
  } else {
    int error = 0;
    const std::optional<std::size_t> got = backend_->WaitAndRead(buffer, kPortWaitUs, error);
    read_count = got.value_or(0);
    if (error != 0) {
      NoteGone(error);
      budget = 0;
    } else if (!got) {
      // Half a second of silence: the target has said all it will say.
      budget = 0;
    }
  }
  out_.DumpWithLength(5, "Read", buffer.data(), read_count);
  if (read_count == 0 && budget > 0) {
    --budget;
  }
  return read_count;
}

std::size_t SerialPort::ReadArrived(std::span<std::byte> buffer, int& gone_error) {
  return backend_->ReadArrived(buffer, gone_error);
}

void SerialPort::ClearBuffers() {
  line_.DiscardSetAsideInput();
  backend_->ClearBuffers();
}

std::string SerialPort::TakeCarriedText() { return std::exchange(carried_, {}); }

void SerialPort::CarryText(std::string_view text) { carried_.insert(0, text); }

bool SerialPort::HasCarriedInput() const { return !carried_.empty() || line_.HasSetAsideInput(); }

bool SerialPort::HasHungUp() { return backend_->HasGone(); }

void SerialPort::NoteGone(int error) {
  if (gone_error_ != 0) {
    return;
  }
  gone_error_ = error;
  out_.Printf(1, "COM-Port %s went away (%s): %s\n", name_ ? name_ : "", std::strerror(error),
              backend_->GoneCause());
}

int SerialPort::ChangeModemLines(ModemLineChange change, int lines) {
  return backend_->ChangeModemLines(change, lines);
}

Result SerialPort::SetSoftwareFlowControl(bool on) { return backend_->SetSoftwareFlowControl(on); }

}  // namespace korvane
