// korvane-sim's flash file round trip: what --flash-out writes, --flash-in
// loads back byte for byte, on one-bank and two-bank parts alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

TEST(SimFlashFile, RawFlashInLoadsBackWhatFlashOutWrote) {
  struct Row {
    const char* part;
    std::size_t flash_bytes;  // both banks of the two-bank parts
  };
  const Row kRows[] = {
      {"LPC1768", 512 * 1024},
      {"LPC4337", 2 * 512 * 1024},
      {"ADuC7026", 62 * 1024},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.part);
    ScopedTempDir dir;
    std::vector<std::uint8_t> old_flash(row.flash_bytes);
    std::uint32_t state = 12345;
    for (auto& byte : old_flash) {
      state = state * 1664525U + 1013904223U;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::string path = dir.File("old.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(old_flash.data()),
               static_cast<std::streamsize>(old_flash.size()));

    auto sim = SimProcess::Start({std::string("--part=") + row.part, "--flash-in=" + path});
    ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
    // The flash file is written on the way out.
    const ProcessResult ended = sim->Stop();
    EXPECT_FALSE(ended.timed_out);
    const SimResults results = sim->Results();
    ASSERT_EQ(results.flash.size(), row.flash_bytes);
    EXPECT_TRUE(results.flash == old_flash) << "the flash file does not hold what was loaded";
  }
}

}  // namespace
}  // namespace korvane::e2e
