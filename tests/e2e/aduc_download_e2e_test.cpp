// korvane -ADARM end to end against korvane-sim's ADuC70xx loader: what
// lands in the simulated flash, the packets the loader saw, the exit status
// and the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

// The simulated ADuC7026: 62 KiB of flash, at 0x80000 and mirrored at 0.
constexpr std::size_t kFlashBytes = 62 * 1024;
// HEX images linked here end up at flash offset 0 after korvane remaps them.
constexpr std::size_t kFlashWindow = 0x80000;

// Unlike the other test's Pattern, bytes may be 0xFF here. The same length and seed still always
// give the same bytes.
Bytes Pattern(std::size_t length, std::uint32_t seed) {
  Bytes bytes(length);
  for (auto& byte : bytes) {
    seed = seed * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

struct AducRun {
  ProcessResult korvane;
  ProcessResult sim;
  SimResults results;
};

// One korvane run against a fresh simulated ADuC7026 that ends with the
// session.
AducRun RunAgainstLoader(const std::vector<std::string>& sim_arguments,
                         std::vector<std::string> korvane_options) {
  // "--once" ends the simulator with korvane's session, so Wait below returns instead of timing
  // out.
  std::vector<std::string> arguments = {"--aduc", "--once"};
  arguments.insert(arguments.end(), sim_arguments.begin(), sim_arguments.end());
  auto sim = SimProcess::Start(arguments, milliseconds(60000));
  AducRun run;
  if (!sim || sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
    return run;
  }
  korvane_options.insert(korvane_options.end(), {"-ADARM", sim->Device(), "115200", "12000"});
  run.korvane = RunKorvane(korvane_options, milliseconds(60000));
  // The simulator is awaited only after korvane has exited, so its results cover the whole
  // session.
  run.sim = sim->Wait(milliseconds(10000));
  run.results = sim->Results();
  EXPECT_FALSE(run.korvane.timed_out);
  EXPECT_FALSE(run.sim.timed_out) << run.sim.err;
  return run;
}

// "packet ACK W 0x000000FA 250" for every packet the loader acknowledged,
// the run packet last.
std::vector<std::string> ExpectedPackets(std::size_t payload) {
  std::vector<std::string> packets = {"ACK E 0x00000000 1"};
  for (std::size_t at = 0; at < payload; at += 250) {
    char line[64];
    std::snprintf(line, sizeof line, "ACK W 0x%08zX %zu", at,
                  std::min<std::size_t>(250, payload - at));
    packets.emplace_back(line);
  }
  packets.emplace_back("ACK R 0x00000000 0");
  return packets;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(AducDownloadEndToEnd, FlashHoldsTheImageAndPacketsRunFromAddress0In250ByteSteps) {
  struct Row {
    const char* name;
    std::size_t length;    // image bytes given to korvane
    bool linked_at_flash;  // Intel HEX at 0x80000 instead of a raw binary at 0
  };
  // An image without data is refused before the port opens (see
  // nothing_lost_e2e_test.cpp), for this family as for the LPC.
  const Row kRows[] = {
      {"one byte, padded to a word", 1, false},
      {"251 bytes: a full packet and a short one", 251, false},
      {"1000 bytes: four full packets", 1000, false},
      {"the whole 62 KiB flash", kFlashBytes, false},
      {"linked at 0x80000: written from 0 after the remap", 1000, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    // Adding the length to the seed gives each row different data.
    const Bytes image = Pattern(row.length, static_cast<std::uint32_t>(row.length) + 7);
    std::vector<std::string> options;
    if (row.linked_at_flash) {
      WriteFile(dir.File("fw.hex"), IntelHexText(kFlashWindow, image));
      options = {dir.File("fw.hex")};
    } else {
      WriteFile(dir.File("fw.bin"), image);
      options = {"-bin", dir.File("fw.bin")};
    }

    const AducRun run = RunAgainstLoader({}, options);
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;

    // korvane pads the image to whole words with erased bytes.
    const std::size_t payload = (row.length + 3) / 4 * 4;
    // The count is rounded up, one dot per write packet: 252 bytes take 2 packets, 63488 bytes
    // take 254.
    const std::size_t packets = (payload + 249) / 250;
    EXPECT_TRUE(Contains(
        run.korvane.out,
        "Synchronizing\nPart: ADuC7026, 62 KiB flash\nErasing .. Erased\n" +
            std::string(row.linked_at_flash ? "Note:  Flash remapped 0x80000 to 0.\n" : "") +
            "Writing " + std::to_string(payload) + " bytes " + std::string(packets, '.') +
            "\nStarting the code\nDownload Finished... taking "))
        << run.korvane.out;
    EXPECT_TRUE(EndsWith(run.korvane.out, " seconds, code started\n")) << run.korvane.out;

    EXPECT_EQ(run.results.Lines("packet"), ExpectedPackets(payload));
    EXPECT_EQ(run.results.Lines("sync"), std::vector<std::string>{"answered"});

    ASSERT_EQ(run.results.flash.size(), kFlashBytes);
    // The padding is erased bytes, so an expected flash of the image followed by 0xFF also covers
    // the padded word.
    Bytes expected(kFlashBytes, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_TRUE(run.results.flash == expected) << "flash differs from the image";
  }
}

TEST(AducDownloadEndToEnd, RefusedPacketsAreMarkedAndSentAgain) {
  struct Row {
    const char* name;
    std::string fault;
    std::string output_tail;
    std::size_t naks;
  };
  const Row kRows[] = {
      {"erase refused once", "--nak-first=1", "Erasing .. *Erased\nWriting 1000 bytes ....\n", 1},
      {"erase refused twice", "--nak-first=2", "Erasing .. **Erased\nWriting 1000 bytes ....\n", 2},
      // The run packet is the tenth: refused once as well.
      {"every second packet refused", "--nak-every=2",
       "Erasing .. Erased\nWriting 1000 bytes *.*.*.*.\nStarting the code\n*Download", 5},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const Bytes image = Pattern(1000, 99);
    WriteFile(dir.File("fw.bin"), image);
    const AducRun run = RunAgainstLoader({row.fault}, {"-bin", dir.File("fw.bin")});
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_TRUE(Contains(run.korvane.out, row.output_tail)) << run.korvane.out;

    const auto packets = run.results.Lines("packet");
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count_if(packets.begin(), packets.end(),
                                [](const std::string& line) { return line.starts_with("NAK "); })),
              row.naks);
    // Every refused packet was followed by the same packet again.
    for (std::size_t i = 0; i < packets.size(); ++i) {
      // The text from index 4 up to " (" holds the command, address and length; NAK lines carry an
      // extra " (…)" note. The cut length comes from the NAK line and is used for both lines.
      if (packets[i].starts_with("NAK ")) {
        ASSERT_LT(i + 1, packets.size());
        EXPECT_EQ(packets[i + 1].substr(4, packets[i].find(" (") - 4),
                  packets[i].substr(4, packets[i].find(" (") - 4));
      }
    }
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
  }
}

TEST(AducDownloadEndToEnd, LoaderAnsweringOnlyTheFifthSyncIsAccepted) {
  ScopedTempDir dir;
  const Bytes image = Pattern(400, 5);
  WriteFile(dir.File("fw.bin"), image);
  // -debug3 makes korvane report each missed sync attempt, so the four ignored attempts can be
  // counted in the output.
  const AducRun run =
      RunAgainstLoader({"--ignore-sync=4"}, {"-debug3", "-bin", dir.File("fw.bin")});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_EQ(run.results.Lines("sync"),
            (std::vector<std::string>{"ignored", "ignored", "ignored", "ignored", "answered"}));
  std::size_t misses = 0;
  // Searching again from one character past each match counts every occurrence of the line.
  for (std::size_t at = 0; (at = run.korvane.out.find("No (or incomplete) answer on sync attempt\n",
                                                      at)) != std::string::npos;
       ++at) {
    ++misses;
  }
  EXPECT_EQ(misses, 4U) << run.korvane.out;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
}

TEST(AducDownloadEndToEnd, FailuresEndWithTheirStatusAndMessage) {
  struct Row {
    const char* name;
    std::vector<std::string> faults;
    std::vector<std::string> options;  // besides the image
    int status;
    std::string output_tail;
    std::vector<std::string> syncs;
    std::vector<std::string> packets;
  };
  // All five sync attempts are ignored, and the simulator records each one.
  const std::vector<std::string> kFiveIgnored(5, "ignored");
  // These runs are at 115200 baud, above what an ADuC7060/7061 loader takes.
  const std::string kSlowLoaderHint =
      "If the part is an ADuC7060 or ADuC7061, its loader takes at most 38400 baud: try 38400 or "
      "less\n";
  // The silence is on the line, not in the loader: the loader still records each erase packet as
  // acknowledged, while korvane hears nothing and sends it three times.
  const std::vector<std::string> kEraseThrice(3, "ACK E 0x00000000 1");
  const Row kRows[] = {
      {"loader never answers the sync",
       {"--ignore-sync=5"},
       {},
       4,
       "Synchronizing\nNo (or unacceptable) answer on sync attempt\n" + kSlowLoaderHint,
       kFiveIgnored,
       {}},
      {"loader never answers, detect only",
       {"--ignore-sync=5"},
       {"-detectonly"},
       4,
       "Synchronizing\nNo (or unacceptable) answer on sync attempt\n" + kSlowLoaderHint,
       kFiveIgnored,
       {}},
      {"loader silent after identifying: three sends",
       {"--silent-after=24"},
       {},
       41,
       "Synchronizing\nPart: ADuC7026, 62 KiB flash\nErasing .. \nSend packet failed\n"
       "The loader did not answer the erase packet at 0x00000000 (sent three times)\n",
       {"answered"},
       kEraseThrice},
      {"loader refuses three times",
       {"--nak-first=3"},
       {},
       255,
       "Synchronizing\nPart: ADuC7026, 62 KiB flash\nErasing .. ***\nSend packet failed\n"
       "The loader refused the erase packet at 0x00000000 three times\n",
       {"answered"},
       std::vector<std::string>(3, "NAK E 0x00000000 1 (injected)")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    WriteFile(dir.File("fw.bin"), Pattern(600, 1));
    std::vector<std::string> options = row.options;
    options.insert(options.end(), {"-bin", dir.File("fw.bin")});
    const AducRun run = RunAgainstLoader(row.faults, options);
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    EXPECT_TRUE(EndsWith(run.korvane.out, row.output_tail)) << run.korvane.out;
    EXPECT_EQ(run.results.Lines("sync"), row.syncs);
    EXPECT_EQ(run.results.Lines("packet"), row.packets);
    // Two session lines are expected once korvane has closed the device, even when the run failed.
    EXPECT_EQ(run.results.Count("session"), 2U) << "korvane must have closed the device";
  }
}

TEST(AducDownloadEndToEnd, DetectOnlyPrintsTheIdentificationAndLeavesTheFlashAlone) {
  ScopedTempDir dir;
  const Bytes old_flash = Pattern(kFlashBytes, 3);
  WriteFile(dir.File("old.bin"), old_flash);
  // -debug1 first: only the result line is left.
  const AducRun run =
      RunAgainstLoader({"--flash-in=" + dir.File("old.bin")}, {"-debug1", "-detectonly"});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_TRUE(run.korvane.out.starts_with("ADuC identification: 'ADuC7026")) << run.korvane.out;
  // The identification ends in CR LF, which korvane prints as "(0D)(0A)".
  EXPECT_TRUE(run.korvane.out.ends_with("(0D)(0A)'\n")) << run.korvane.out;
  // At -debug1, the whole output is the single identification line.
  EXPECT_EQ(std::count(run.korvane.out.begin(), run.korvane.out.end(), '\n'), 1);
  EXPECT_EQ(run.results.Lines("sync"), std::vector<std::string>{"answered"});
  EXPECT_TRUE(run.results.Lines("packet").empty());
  EXPECT_TRUE(run.results.flash == old_flash) << "detect-only changed the flash";
}

}  // namespace
}  // namespace korvane::e2e
