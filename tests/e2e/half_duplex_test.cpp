// korvane -halfduplex against korvane-sim on a one-wire line that reflects
// every host byte: both downloads end with the right flash, and a spoilt
// reflection fails the step it belongs to with the download's own status.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"

namespace korvane::e2e {
namespace {

// Bytes that look like code, with the LPC vector checksum already right, so
// that the flash must equal the file byte for byte.
std::vector<std::uint8_t> CodeImage(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) {
    image[i] = static_cast<std::uint8_t>((i * 13 + i / 256) % 251);
    if (i % 17 == 0) image[i] = 0x11;  // XON and XOFF belong to data, too
    if (i % 19 == 0) image[i] = 0x13;
  }
  return WithVectorChecksum(image);
}

struct DownloadRun {
  ProcessResult korvane;
  ProcessResult sim;
  SimResults results;
};

// One korvane run of `image` (raw binary) against a fresh simulator that
// checks the flash against the same file.
DownloadRun Download(std::vector<std::string> sim_arguments,
                     std::vector<std::string> korvane_options,
                     const std::vector<std::uint8_t>& image) {
  DownloadRun run;
  ScopedTempDir dir;
  const std::string file = dir.File("fw.bin");
  WriteFile(file, image);
  sim_arguments.insert(sim_arguments.end(), {"--half-duplex", "--once", "--expect=" + file});
  auto sim = SimProcess::Start(sim_arguments, milliseconds(60000));
  if (sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start: " << sim->Stderr();
    return run;
  }
  korvane_options.insert(korvane_options.begin(), "-bin");
  korvane_options.insert(korvane_options.end(), {file, sim->Device(), "115200", "12000"});
  run.korvane = RunKorvane(korvane_options, milliseconds(60000));
  run.sim = sim->Wait();
  run.results = sim->Results();
  return run;
}

// What the host sent before the first data line of the first write to RAM,
// as the simulated boot ROM logged it: "?", the confirmation, the crystal
// line and every command line with its CR LF.
std::size_t BytesBeforeFirstDataLine(const SimResults& results) {
  std::size_t bytes = 0;
  for (const std::string& line : results.transcript) {
    if (line == "sync answered") bytes += 1;
    if (line == "confirm ok") bytes += std::string("Synchronized\r\n").size();
    if (line.starts_with("crystal ")) bytes += line.size() - 8 + 2;
    if (line.starts_with("cmd ")) {
      const std::string command = line.substr(line.find(' ', 4) + 1);
      bytes += command.size() + 2;
      if (command.starts_with("W ")) return bytes;
    }
  }
  return 0;
}

constexpr const char* kLineFault = "Half-duplex line fault: ";

TEST(HalfDuplexDownload, BothFamiliesProgramTheirFlashThroughAOneWireLine) {
  struct Row {
    const char* name;
    std::vector<std::string> sim;
    std::vector<std::string> korvane;
    std::size_t image_size;
  };
  const Row kRows[] = {
      {"LPC1768: UU-encoded data, verified", {"--part=LPC1768"}, {"-halfduplex", "-Verify"}, 8192},
      {"LPC810: raw data at wire speed behind a 1 ms bridge",
       {"--part=LPC810M021FN8", "--line-speed", "--latency=1"},
       {"-halfduplex"},
       2048},
      {"ADuC7026", {"--aduc"}, {"-ADARM", "-halfduplex"}, 5000},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const DownloadRun run = Download(row.sim, row.korvane, CodeImage(row.image_size));
    EXPECT_FALSE(run.korvane.timed_out);
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_EQ(run.korvane.out.find(kLineFault), std::string::npos) << run.korvane.out;
    EXPECT_EQ(run.sim.exit_status, 0) << run.sim.err;  // the flash holds the image
    EXPECT_EQ(run.results.Count("violation"), 0u);
  }
}

TEST(HalfDuplexDownload, WithoutTheOptionTheReflectionSpoilsTheDialogue) {
  const DownloadRun nxp = Download({"--part=LPC1768"}, {}, CodeImage(1024));
  EXPECT_EQ(nxp.korvane.exit_status, 2) << nxp.korvane.out;  // 0x1002
  EXPECT_NE(nxp.korvane.out.find("No answer on 'Synchronized'\n"), std::string::npos);
  // The reflected sync byte is skipped like any stray byte before the
  // identification; every packet's reflection then begins with 0x07, which
  // reads as a refusal. Whether the loader's ACK comes in the same read as
  // the reflection or in the next one is a matter of timing: either a
  // packet is taken as refused three times, or a resend reads the
  // loader's ACK of the send before it and the dialogue limps on. Either way the
  // run never ends 0 unless the flash holds the image.
  const DownloadRun aduc = Download({"--aduc"}, {"-ADARM"}, CodeImage(1024));
  if (aduc.korvane.exit_status == 0) {
    EXPECT_EQ(aduc.sim.exit_status, 0) << "status 0, but the flash does not hold the image";
    EXPECT_NE(aduc.korvane.out.find("*"), std::string::npos) << aduc.korvane.out;
  } else {
    // The refusal may fall on the erase or on any later packet.
    EXPECT_EQ(aduc.korvane.exit_status, 255) << aduc.korvane.out;
    const std::size_t refused = aduc.korvane.out.find("The loader refused the ");
    EXPECT_NE(refused, std::string::npos) << aduc.korvane.out;
    EXPECT_NE(aduc.korvane.out.find(" three times\n", refused), std::string::npos)
        << aduc.korvane.out;
  }
}

// A spoilt reflection fails its step like a wrong answer: the download ends
// with that step's status, or the protocol's own retry carries it through.
TEST(HalfDuplexDownload, LineFaultsFailTheirStep) {
  const std::vector<std::uint8_t> lpc_image = CodeImage(8192);
  const std::vector<std::uint8_t> aduc_image = CodeImage(5000);
  // Where the first data line lies among the host's bytes, from a clean run.
  const DownloadRun clean = Download({"--part=LPC1768"}, {"-halfduplex"}, lpc_image);
  ASSERT_EQ(clean.korvane.exit_status, 0) << clean.korvane.out;
  const std::size_t first_data_byte = BytesBeforeFirstDataLine(clean.results) + 1;
  ASSERT_GT(first_data_byte, 1u);

  struct Row {
    std::string name;
    std::vector<std::string> sim;
    std::vector<std::string> korvane;
    const std::vector<std::uint8_t>& image;
    int status;
    std::vector<std::string> texts;  // each shows in korvane's output
    bool flash_right;
    std::size_t packets = 0;  // ADuC packets the loader saw (0: not checked)
  };
  // ADuC70xx wire: the sync byte, the 10-byte erase packet, then write
  // packets of 259 bytes (250 data bytes) from host byte 12 on.
  const Row kRows[] = {
      {"NXP: the confirmation reflected wrong",
       {"--part=LPC1768", "--corrupt-reflection=2"},
       {"-halfduplex"},
       lpc_image,
       2,
       {"Half-duplex line fault: byte 1 of 14 sent came back as 0x52, not 0x53\n",
        "No answer on 'Synchronized'\n"},
       false},
      {"NXP: a byte of a data line lost",
       {"--part=LPC1768", "--drop-reflection=" + std::to_string(first_data_byte + 10)},
       {"-halfduplex"},
       lpc_image,
       6,
       {"Half-duplex line fault: byte 11 of 63 sent came back as 0x",
        "Error on writing data (1)\n"},
       false},
      {"ADuC: one packet's reflection spoilt, the packet goes again",
       {"--aduc", "--corrupt-reflection=40"},
       {"-ADARM", "-halfduplex"},
       aduc_image,
       0,
       {"Half-duplex line fault: byte 29 of 259 sent came back as 0x"},
       true,
       1 + 20 + 1 + 1},  // erase, writes, the write sent again, run
      {"ADuC: every reflection of a packet spoilt",
       {"--aduc", "--corrupt-reflection=12:100000"},
       {"-ADARM", "-halfduplex"},
       aduc_image,
       255,
       {kLineFault, "Send packet failed\n"},
       false},
      {"ADuC: nothing reflected",
       {"--aduc", "--drop-reflection=1:100000"},
       {"-ADARM", "-halfduplex"},
       aduc_image,
       4,
       {kLineFault, "No (or unacceptable) answer on sync attempt\n"},
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const DownloadRun run = Download(row.sim, row.korvane, row.image);
    EXPECT_FALSE(run.korvane.timed_out);
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    for (const std::string& text : row.texts) {
      EXPECT_NE(run.korvane.out.find(text), std::string::npos) << text << "\nnot in\n"
                                                               << run.korvane.out;
    }
    EXPECT_EQ(run.sim.exit_status, row.flash_right ? 0 : 1) << run.sim.err;
    EXPECT_EQ(run.results.Count("fault"), 1u);
    if (row.packets != 0) {
      EXPECT_EQ(run.results.Count("packet"), row.packets);
    }
  }
}

}  // namespace
}  // namespace korvane::e2e
