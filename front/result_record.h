// "-record=FILE": one JSON object per part and run, appended to FILE (JSON
// Lines), every field always present (null when unknown): which part, by
// its serial number, received which image, and how the run ended. The file
// is opened before the port, with O_APPEND and without following a link,
// and each record goes out in one write(2), so that the runs of a gang
// (front/gang.h) never interleave. Written on every ending: the run writes
// it itself, and a signal has the handler complete the copy kept ready for
// it (process/pending_record.h).
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"
#include "base/run_options.h"
#include "os/unique_fd.h"

namespace korvane {

class ResultRecord {
 public:
  ResultRecord() = default;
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

 private:
  void PrepareForSignal();
  static void FactsChanged();

  UniqueFd file_;
  const RunOptions* options_ = nullptr;
  std::chrono::nanoseconds started_wall_{};
  std::chrono::nanoseconds started_{};
  std::string files_json_;  // the "files" array, hashed at Begin
};

// The record's name of an operation ("download", "readback", ...).
[[nodiscard]] const char* OperationName(const RunOptions& options);

}  // namespace korvane
