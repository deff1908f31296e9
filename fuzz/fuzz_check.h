// What a fuzz target does when a property of the code under test fails: it
// says which one and aborts, which libFuzzer reports as a crash and keeps
// the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace korvane::fuzz {

inline void Require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
  }
}

}  // namespace korvane::fuzz
