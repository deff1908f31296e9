// korvane-sim's event loop: the pseudo-terminal, the line model, the
// simulated target, signals, the time limit and the result files. One
// thread; all waiting is a ppoll on the master, the inotify watch and a
// signalfd, with the line model's next due time as the time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/image_file.h"
#include "sim/pty_endpoint.h"
#include "sim/receive_fifo.h"
#include "sim/sim_options.h"
#include "sim/target.h"
#include "sim/transcript.h"
#include "sim/wire.h"

namespace korvane::sim {

class Simulator {
 public:
  explicit Simulator(SimOptions options);
  // Runs until --once, --time-limit or a terminating signal; returns the
  // exit status (sim/exit_status.h): 0, or with --expect 1 when the last
  // comparison failed and 3 when no host ended a session; 2 for a setup
  // failure.
  int Run();

 private:
  bool Setup();
  // Output files are refused before the device is served, not at the end.
  bool CheckFlashOut() const;
  void BeginSession();
  // Ends the session, feeding it first what the host left on the line.
  void EndSession(bool drain = true);
  void HandleOpenClose();
  void DrainHost();
  // Hands the target what crossed the line by `now`, through the receive
  // FIFO when one is modelled.
  void DeliverArrived(Clock::time_point now);
  void DeliverThroughFifo(Clock::time_point now);
  // Sends the FIFO's XOFF or XON, if one is due, and pauses or resumes a
  // host that asked for output flow control.
  void SendFlowControl(Clock::time_point at);
  void ReadHost();
  // Records the rate the host set on the line when it differs from the last
  // one recorded this session.
  void NoteLineRate();
  // --hang-up-after: the device vanishes under the host.
  void HangUp();
  bool WriteDue(Clock::time_point now);
  void WriteFlashFile();
  void CompareWithExpected();
  // With --expect: the run ends without a verdict when no host ended a
  // session (closed the device) before the simulator stopped.
  void ReportMissingVerdict(bool time_limit);
  void Say(const std::string& line) const;

  SimOptions options_;
  Transcript transcript_;
  std::optional<PtyEndpoint> pty_;
  std::unique_ptr<Wire> wire_;
  std::unique_ptr<Target> target_;
  ReceiveFifo fifo_;
  std::optional<ImageFile> expected_;
  bool session_active_ = false;
  int clients_ = 0;
  bool stop_ = false;
  bool host_gone_ = false;  // the master reported EIO: poll it no longer
  int sessions_ended_by_host_ = 0;
  int exit_status_ = 0;
  std::uint64_t session_host_bytes_ = 0;
  std::uint32_t recorded_rate_ = 0;
};

}  // namespace korvane::sim
