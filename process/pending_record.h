// The result record (front/result_record.h) as it stands, kept ready for a
// signal that ends the run: the signal handler (process/settings_restore.h)
// completes it with what only the end knows (the counters of
// base/run_facts.h, the seconds, the status and the failure) and writes it
// with one write(2), async-signal-safe.
#pragma once

#include <chrono>
#include <string_view>

namespace korvane {

// `head` is the record's JSON text without the fields the end adds
// (sectors_erased, bytes_written, verified, started, seconds, exit_status,
// failure) and without its closing brace: "{...". `started` is the
// monotonic time the run began. Replaces the record in force.
void PreparePendingRecord(int fd, std::string_view head, std::chrono::nanoseconds started);

// The run wrote its record itself (or has none): a signal writes nothing.
void ForgetPendingRecord();

// In the signal handler: completes the pending record as ended by
// `signal_number` (status 128 + that number) and writes it; true when one
// was written. Raw async-signal-safe calls only.
bool WritePendingRecord(int signal_number);

}  // namespace korvane
