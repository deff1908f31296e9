// The result record (record/result_record.h) as it stands, kept ready for a
// signal that ends the run: the signal handler (process/settings_restore.h)
// completes it with what only the end knows (the counters of the run's facts,
// record/run_facts.h, the seconds, the status and the failure) and writes it
// with one write(2), async-signal-safe. One per run, owned by its record.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "record/run_facts.h"

namespace korvane {

class PendingRecord {
 public:
  // `facts` gives the counters the handler adds; it outlives this record.
  explicit PendingRecord(const RunFacts& facts) : facts_(facts) {}
  PendingRecord(const PendingRecord&) = delete;
  PendingRecord& operator=(const PendingRecord&) = delete;

  // `head` is the record's JSON text without the fields the end adds
  // (sectors_erased, bytes_written, verified, started, seconds, exit_status,
  // failure) and without its closing brace: "{...". `started` is the
  // monotonic time the run began. Replaces the record in force.
  void Prepare(int fd, std::string_view head, std::chrono::nanoseconds started);

  // The run wrote its record itself (or has none): a signal writes nothing.
  void Forget();

  // In the signal handler: completes the record as ended by `signal_number`
  // (status 128 + that number) and writes it; true when one was written.
  // Raw async-signal-safe calls only.
  bool WriteForSignal(int signal_number);

 private:
  const RunFacts& facts_;
  // The fields the handler reads are complete before `active_` is set, and
  // `active_` is cleared before they change again.
  volatile std::sig_atomic_t active_ = 0;
  int fd_ = -1;
  char* text_ = nullptr;  // head, then room for the tail
  std::size_t head_length_ = 0;
  std::size_t capacity_ = 0;
  std::int64_t started_ns_ = 0;
  // The buffers `text_` points into; the one not in force is replaced, so
  // the handler never reads a buffer being written.
  std::unique_ptr<char[]> buffers_[2];
  int buffer_in_force_ = 0;
};

}  // namespace korvane
