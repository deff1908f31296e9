// What a fuzz target does when a property of the code under test fails: it
// says which one and aborts, which libFuzzer reports as a crash and keeps
// the input that caused it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace korvane::fuzz {

// Standard error as it was at start-up: tools/fuzz has libFuzzer close the
// real one (-close_fd_mask) to silence the code under test, and the reason
// for a crash must still reach the log.
inline const int kReportFd = ::dup(STDERR_FILENO);

inline void Require(bool holds, const char* property) {
  if (!holds) {
    constexpr char kHeading[] = "property violated: ";
    const int fd = kReportFd >= 0 ? kReportFd : STDERR_FILENO;
    (void)!::write(fd, kHeading, sizeof kHeading - 1);
    (void)!::write(fd, property, std::strlen(property));
    (void)!::write(fd, "\n", 1);
    std::abort();
  }
}

}  // namespace korvane::fuzz
