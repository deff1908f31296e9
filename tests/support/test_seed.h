// The seed of every test that uses random numbers. KORVANE_TEST_SEED=N
// replays a run with seed N; otherwise each test process makes a fresh one
// and prints it to standard error, so a failure can always be replayed.
#pragma once

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace korvane::testing {

inline std::uint64_t TestSeed() {
  static const std::uint64_t seed = [] {
    if (const char* chosen = std::getenv("KORVANE_TEST_SEED");
        chosen != nullptr && *chosen != '\0') {
      char* end = nullptr;
      errno = 0;
      const std::uint64_t value = std::strtoull(chosen, &end, 0);
      if (errno != 0 || *end != '\0') {
        std::fprintf(stderr, "KORVANE_TEST_SEED=%s is not a number\n", chosen);
        std::exit(2);
      }
      return value;
    }
    std::random_device entropy;
    const std::uint64_t fresh = std::uint64_t{entropy()} << 32 | entropy();
    std::fprintf(stderr, "seed %" PRIu64 " (replay with KORVANE_TEST_SEED=%" PRIu64 ")\n", fresh,
                 fresh);
    return fresh;
  }();
  return seed;
}

// "KORVANE_TEST_SEED=N", for a failure message that says how to replay it.
inline std::string ReplayHint() { return "KORVANE_TEST_SEED=" + std::to_string(TestSeed()); }

}  // namespace korvane::testing
