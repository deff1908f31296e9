// "-record=FILE": one JSON object per part and run, appended to FILE (JSON
// Lines), every field always present (null when unknown): which part, by
// its serial number, received which image, and how the run ended. The file
// is opened before the port, with O_APPEND and without following a link,
// and each record goes out in one write(2), so that the runs of a gang
// (front/gang.h) never interleave. Written on every ending: the run writes
// it itself, and a signal has the handler complete the copy kept ready for
// it (record/pending_record.h), rebuilt whenever the run's facts change.
#pragma once

#include <chrono>
#include <string>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/run_options.h"
#include "os/system_interface.h"
#include "os/unique_fd.h"
#include "record/pending_record.h"
#include "record/run_facts.h"

namespace korvane {

class ResultRecord final : private FactsWatcher {
 public:
  // The record of the run whose facts are `facts`, which outlive it.
  ResultRecord(Output& out, SystemInterface& system, RunFacts& facts)
      : out_(out), system_(system), facts_(facts), pending_(facts) {}
  ~ResultRecord();
  ResultRecord(const ResultRecord&) = delete;
  ResultRecord& operator=(const ResultRecord&) = delete;

  // Opens `path` for appending (created 0666 before the umask); fails with
  // Reason::RecordFile after saying why.
  Result Open(const char* path);
  // Notes what the command line says (port, files, operation) and the
  // start time, and keeps the record ready for a signal from now on.
  void Begin(const RunOptions& options);
  // The record of the run that ended with `result`, written to the file.
  // Returns its text (one line, with its line feed).
  std::string Finish(const Result& result);

  [[nodiscard]] bool IsOpen() const { return file_.IsOpen(); }

  // The copy a signal completes (for the signal handler, which writes it
  // while the run holds it there: process/settings_restore.h).
  [[nodiscard]] PendingRecord& ForSignal() { return pending_; }

  // Rebuilds the copy a signal completes from the facts as they stand.
  void PrepareForSignal();

 private:
  // The run's facts changed: the copy for a signal follows.
  void FactsChanged() override { PrepareForSignal(); }

  Output& out_;
  SystemInterface& system_;
  RunFacts& facts_;
  PendingRecord pending_;
  UniqueFd file_;
  const RunOptions* options_ = nullptr;
  std::chrono::nanoseconds started_wall_{};
  std::chrono::nanoseconds started_{};
  std::string files_json_;  // the "files" array, hashed at Begin
};

// The record's name of an operation ("download", "readback", ...).
[[nodiscard]] const char* OperationName(const RunOptions& options);

}  // namespace korvane
