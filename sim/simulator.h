// korvane-sim's event loop: the pseudo-terminal, the line model, the
// simulated target, signals, the time limit and the result files. One
// thread; all waiting is a ppoll on the master, the inotify watch and a
// signalfd, with the line model's next due time as the time-out.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/image_file.h"
#include "sim/pty_endpoint.h"
#include "sim/sim_options.h"
#include "sim/target.h"
#include "sim/transcript.h"
#include "sim/wire.h"

namespace korvane::sim {

class Simulator {
 public:
  explicit Simulator(SimOptions options);
  // Runs until --once, --time-limit or a terminating signal; returns the
  // exit status (0, or 1 when the last --expect comparison failed; 2 for a
  // setup failure).
  int Run();

 private:
  bool Setup();
  void BeginSession();
  // Ends the session, feeding it first what the host left on the line.
  void EndSession(bool drain = true);
  void HandleOpenClose();
  void DrainHost();
  // Counts the host bytes the target takes; true (after feeding the target
  // the bytes up to it) when --hang-up-after is reached.
  bool HangUpDue(std::vector<std::uint8_t>& arrived);
  void ReadHost();
  bool WriteDue(Clock::time_point now);
  void WriteFlashFile();
  void CompareWithExpected();
  void Say(const std::string& line) const;

  SimOptions options_;
  Transcript transcript_;
  std::optional<PtyEndpoint> pty_;
  std::unique_ptr<Wire> wire_;
  std::unique_ptr<Target> target_;
  std::optional<ImageFile> expected_;
  bool session_active_ = false;
  int clients_ = 0;
  bool stop_ = false;
  bool host_gone_ = false;  // the master reported EIO: poll it no longer
  std::uint64_t taken_ = 0;  // host bytes the target took this session
  bool hung_up_ = false;     // --hang-up-after reached: the device goes away
  int exit_status_ = 0;
};

}  // namespace korvane::sim
