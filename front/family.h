// What a run does with the family of target it talks to: how its image is
// made ready, how it is downloaded, and how the flash operations go. The
// run sequence (front/run_sequence.cpp) is the same for every family; the
// family is chosen once, from the command line.
#pragma once

#include "base/debug_output.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/flash_contents.h"
#include "image/image.h"
#include "image/load_files.h"
#include "record/run_facts.h"
#include "reset/target_reset.h"
#include "serial/serial_port.h"

namespace korvane {

// How a download ended: its result and, after one that succeeded, whether
// the new code waits for a reset of the target to start it.
struct DownloadEnd {
  Result Outcome;
  bool ResetStartsCode = false;
};

class Family {
 public:
  virtual ~Family() = default;

  // Says, once, what the options given mean for this family that they do
  // not mean for the other.
  virtual void WarnAboutOptions(Output& out, const DownloadOptions& options) const = 0;

  // Whether each input file's load says the image size it left.
  [[nodiscard]] virtual FileSizeLines SizeLines() const = 0;

  // The loaded image made ready before the port is opened: its size said,
  // padded to whole words, refused when it cannot be written at all.
  virtual Result PrepareImage(Output& out, Image& image) const = 0;

  // The download (or, with DetectOnly, the identification) on the open port
  // with the target in its boot loader. What it learns and does goes into
  // `facts`, for the result record.
  virtual DownloadEnd Download(const RunOptions& options, Image& image, SerialPort& port,
                               TargetLines& lines, RunFacts& facts) const = 0;

  // A flash operation instead of a download; `readback` receives what
  // -readback read.
  virtual Result Operate(const RunOptions& options, Image& image, SerialPort& port,
                         TargetLines& lines, FlashContents& readback, RunFacts& facts) const = 0;
};

}  // namespace korvane
