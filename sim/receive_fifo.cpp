/*
 * Models the boot ROM's receive FIFO. Arrive queues wire bytes and raises XOFF when the FIFO is
 * nearly full. TakeOne hands bytes to the ROM unless a line end has made it busy. TakeSignal
 * passes on the pending flow character once. Clear resets everything except the settings.
 */
#include "sim/receive_fifo.h"

namespace korvane::sim {

void ReceiveFifo::Clear() {
  bytes_.clear();
  busy_until_ = {};
  xoff_sent_ = false;
  signal_ = FlowSignal::kNone;
  lost_ = xoffs_ = 0;
}

bool ReceiveFifo::Arrive(std::uint8_t byte) {
  if (bytes_.size() >= settings_.capacity) {
    ++lost_;
    return false;
  }
  bytes_.push_back(byte);
  // Bytes gather only while the ROM is busy: it takes them as they come
  // otherwise.
  if (!xoff_sent_ && bytes_.size() + kXoffHeadroom >= settings_.capacity) {
    xoff_sent_ = true;
    ++xoffs_;
    signal_ = FlowSignal::kXoff;
  }
  return true;
}

std::optional<std::uint8_t> ReceiveFifo::TakeOne(Clock::time_point now, bool lines) {
  if (bytes_.empty() || now < busy_until_) return std::nullopt;
  const std::uint8_t byte = bytes_.front();
  bytes_.pop_front();
  if (lines && byte == '\n' && settings_.line_time.count() != 0) {
    busy_until_ = now + settings_.line_time;
  }
  // With capacity 16, the 12th queued byte raises XOFF. Once taking brings the queue down to 8
  // bytes, XON becomes due.
  if (xoff_sent_ && bytes_.size() <= settings_.capacity / 2) {
    xoff_sent_ = false;
    // An XOFF not yet sent and its XON cancel out.
    signal_ = signal_ == FlowSignal::kXoff ? FlowSignal::kNone : FlowSignal::kXon;
  }
  return byte;
}

std::vector<std::uint8_t> ReceiveFifo::TakeAll() {
  std::vector<std::uint8_t> taken(bytes_.begin(), bytes_.end());
  bytes_.clear();
  return taken;
}

std::optional<ReceiveFifo::Clock::time_point> ReceiveFifo::NextTake() const {
  if (bytes_.empty()) return std::nullopt;
  return busy_until_;
}

FlowSignal ReceiveFifo::TakeSignal() {
  const FlowSignal signal = signal_;
  signal_ = FlowSignal::kNone;
  return signal;
}

}  // namespace korvane::sim
