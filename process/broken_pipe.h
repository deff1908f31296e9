// Standard output may be a pipe whose reader goes away ("korvane ... | head"):
// the write that finds it closed must fail, not end the process in the
// middle of an erase with the part and the console left as they were.
#pragma once

namespace korvane {

class SystemInterface;

// SIGPIPE ignored for the rest of the process: a write to a closed pipe
// fails with EPIPE instead (base/debug_output.h reports the first such
// failure and drops the rest).
void IgnoreBrokenPipe(SystemInterface& system);

}  // namespace korvane
