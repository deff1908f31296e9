// Half-duplex lines ("-halfduplex"): on one-wire and K-Line adapters every
// byte the host sends comes back on its own receive line. The port takes
// each block's reflection off the line again, so that every protocol step
// sees only the target's bytes, in the order a full-duplex line would have
// delivered them.
#pragma once

#include <cstddef>
#include <deque>
#include <span>

#include "base/debug_output.h"
#include "os/system_interface.h"

namespace korvane {

class PortBackend;

class HalfDuplexFilter {
 public:
  // Before a block goes out on `backend`: target bytes that have arrived
  // but not been read yet are set aside, to be handed out first.
  void SetAsideWaitingInput(PortBackend& backend);

  // After a block has gone out: reads back exactly the bytes of `sent`
  // (each wait at most 0.5 s) and drops them. A reflection that differs or
  // comes short is a line fault: it is reported at level 1, whatever else
  // the line still brings for this block (the target's answer included) is
  // discarded once the line falls quiet, and the next receive returns
  // nothing, so the protocol step fails as it does on a wrong answer.
  void DropReflection(Output& out, SystemInterface& system, PortBackend& backend,
                      std::span<const std::byte> sent);

  // Moves up to `buffer.size()` set-aside bytes into `buffer`; their count.
  std::size_t TakeSetAsideInput(std::span<std::byte> buffer);
  [[nodiscard]] bool HasSetAsideInput() const { return !set_aside_.empty(); }
  void DiscardSetAsideInput() { set_aside_.clear(); }

  // A line fault spoilt the last block: true until taken, once per fault.
  [[nodiscard]] bool FaultPending() const { return fault_; }
  bool TakeFault();
  // Line faults since the port was opened.
  [[nodiscard]] unsigned Faults() const { return faults_; }

 private:
  // Target bytes that had arrived, unread, when a block went out; on one
  // wire they came before the reflection.
  std::deque<std::byte> set_aside_;
  bool fault_ = false;
  unsigned faults_ = 0;
};

}  // namespace korvane
