// korvane -ADARM end to end against korvane-sim's ADuC70xx loaders: the image
// checked against the identified part before the erase, the run packet, the
// verify packets, the failure kinds with their own statuses, noise before
// the identification, and the warnings about options and line speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"

namespace korvane::e2e {
namespace {

// The flash window ADuC70xx images are linked at; the part also shows the same flash at 0. HEX
// images placed here are written from flash offset 0.
constexpr std::uint32_t kFlashAddress = 0x80000;
constexpr std::size_t kKiB = 1024;

// Never 0xFF, so every byte programs something and a stuck byte shows.
Bytes Pattern(std::size_t length, std::uint32_t seed) {
  Bytes bytes(length);
  for (auto& byte : bytes) {
    seed = seed * 1664525U + 1013904223U;
    // The top 8 bits (0..255) are taken modulo 0xFF, so 255 folds to 0 and every result lies in
    // 0..254.
    byte = static_cast<std::uint8_t>((seed >> 24) % 0xFF);
  }
  return bytes;
}

// With no fields given (`{}`) this is an ADuC7026 at 115200 baud with no faults. Faults are passed
// to korvane-sim as extra arguments, after the part and the flash file.
struct SimTarget {
  std::string part = "ADuC7026";
  std::vector<std::string> faults;
  std::string baud = "115200";
};

// Holds what korvane printed and returned, and what the simulator recorded about the session and
// its final flash.
struct AducRun {
  ProcessResult korvane;
  SimResults results;
  std::size_t flash_bytes = 0;
};

// One korvane run against a fresh simulated part whose flash starts out as
// `old_flash` (erased when empty). The simulator ends with the session, or
// is stopped when korvane never opened the device.
AducRun Download(const SimTarget& target, const std::vector<std::string>& korvane_arguments,
                 const Bytes& old_flash = {}) {
  // The directory lives until Download returns, so old.bin outlives the simulator run that reads
  // it.
  ScopedTempDir dir;
  std::vector<std::string> arguments = {"--part=" + target.part, "--once"};
  // With no old flash, no --flash-in is passed and the simulated part starts erased.
  if (!old_flash.empty()) {
    WriteFile(dir.File("old.bin"), old_flash);
    arguments.push_back("--flash-in=" + dir.File("old.bin"));
  }
  arguments.insert(arguments.end(), target.faults.begin(), target.faults.end());
  auto sim = SimProcess::Start(arguments, milliseconds(60000));
  AducRun run;
  // An empty device path leaves korvane no port to open, so the run is abandoned with an empty
  // result.
  if (!sim || sim->Device().empty()) {
    ADD_FAILURE() << "korvane-sim did not start" << (sim ? sim->Stderr() : "");
    return run;
  }
  std::vector<std::string> command = korvane_arguments;
  // The image and options come first and the connection arguments last, in the order korvane
  // expects after -ADARM.
  command.insert(command.end(), {"-ADARM", sim->Device(), target.baud, "0"});
  run.korvane = RunKorvane(command, milliseconds(60000));
  EXPECT_FALSE(run.korvane.timed_out);
  // A "session" line only appears once korvane has opened the device. Without one, the simulator
  // (started with --once) would never finish by itself, so it is stopped instead of awaited.
  if (sim->Results().Count("session") == 0) {
    sim->Stop(milliseconds(10000));
  } else {
    EXPECT_FALSE(sim->Wait(milliseconds(10000)).timed_out);
  }
  // Taken after the simulator has stopped or finished, so the lines and the flash cover the whole
  // run.
  run.results = sim->Results();
  return run;
}

// Packet lines read like "NAK V 0x000000FA 250", so index 4 holds the command letter after "ACK "
// or "NAK ". The size check keeps shorter lines from being indexed.
std::vector<std::string> PacketsOf(const SimResults& results, char command) {
  std::vector<std::string> found;
  for (const std::string& packet : results.Lines("packet")) {
    if (packet.size() > 4 && packet[4] == command) found.push_back(packet);
  }
  return found;
}

TEST(AducChecksEndToEnd, ImagesThatDoNotFitAreRefusedBeforeTheFlashIsTouched) {
  struct Row {
    const char* name;
    std::string part;
    std::string baud;
    std::size_t length;
    std::uint32_t address;  // where the HEX places it
    int status;
    std::string message;
    bool port_opened;  // the check needs the part's identification
  };
  // Sizes are traced as follows: 62 KiB plus one 4-byte word is 63492 against 63488. 70 KiB is
  // 71680 and 33 KiB is 33792. The last row fails on its address alone, so korvane never needs the
  // part's identification and never opens the port.
  const Row kRows[] = {
      {"62 KiB and one word on an ADuC7026", "ADuC7026", "115200", 62 * kKiB + 4, 0, 40,
       "The image (63492 bytes) does not fit the 63488 bytes of ADuC7026 flash; nothing was "
       "erased.\n",
       true},
      {"70 KiB linked at 0x80000", "ADuC7026", "115200", 70 * kKiB, kFlashAddress, 40,
       "The image (71680 bytes) does not fit the 63488 bytes of ADuC7026 flash; nothing was "
       "erased.\n",
       true},
      {"33 KiB on an ADuC7061", "ADuC7061", "38400", 33 * kKiB, kFlashAddress, 40,
       "The image (33792 bytes) does not fit the 32768 bytes of ADuC7061 flash; nothing was "
       "erased.\n",
       true},
      {"linked in the second 4 MiB region", "ADuC7026", "115200", 1000, 0x400000, 40,
       "The image lies at 0x00400000, outside the ADuC70xx flash (at 0x80000, mirrored at 0); "
       "nothing was sent to the target.\n",
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    WriteFile(dir.File("fw.hex"), IntelHexText(row.address, Pattern(row.length, 11)));
    // The old flash fills the part's whole flash (32 KiB for the ADuC7061, 62 KiB otherwise) with
    // non-0xFF bytes, so an erase or any write would show as a change.
    const Bytes old_flash = Pattern(row.part == "ADuC7061" ? 32 * kKiB : 62 * kKiB, 5);
    const AducRun run = Download({row.part, {}, row.baud}, {dir.File("fw.hex")}, old_flash);
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    EXPECT_TRUE(run.korvane.out.ends_with(row.message)) << run.korvane.out;
    // A session is recorded exactly when korvane opened the port: the size check needs the
    // identified part, but the address check does not.
    EXPECT_EQ(run.results.Count("session") != 0, row.port_opened);
    // The packet list is empty even though the port was opened, so the refusal came after the
    // identification and before the erase packet.
    EXPECT_TRUE(run.results.Lines("packet").empty()) << "a packet reached the loader";
    EXPECT_TRUE(run.results.flash == old_flash) << "the flash changed";
  }
}

TEST(AducChecksEndToEnd, DataAtZeroAndAtItsMirrorIsRefusedBeforeThePortOpens) {
  ScopedTempDir dir;
  // 0x100 and 0x80200 lie in the two views of the same flash. The two files are given to korvane
  // together as one image.
  WriteFile(dir.File("low.hex"), IntelHexText(0x100, Pattern(64, 1)));
  WriteFile(dir.File("high.hex"), IntelHexText(kFlashAddress + 0x200, Pattern(64, 2)));
  const Bytes old_flash = Pattern(62 * kKiB, 3);
  const AducRun run = Download({}, {dir.File("low.hex"), dir.File("high.hex")}, old_flash);
  // Status 1 is different from the size refusals (40) above. The zero session count shows that the
  // check ran before the port opened.
  EXPECT_EQ(run.korvane.exit_status, 1) << run.korvane.out;
  EXPECT_TRUE(run.korvane.out.ends_with(
      "The image holds data at 0x00100 and at 0x80200: the ADuC70xx flash at 0x80000 is "
      "mirrored at 0, so both are the same flash. Link the image at one of them.\n"))
      << run.korvane.out;
  EXPECT_EQ(run.results.Count("session"), 0U) << "korvane opened the port";
  EXPECT_TRUE(run.results.flash == old_flash);
}

TEST(AducChecksEndToEnd, TheCodeIsStartedUnlessDoNotStartAndTheLastLineSaysWhich) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool started;
    std::string level2_tail;  // what follows the image size at the default level
    std::string level1;       // the whole output at -debug1: nothing on success
  };
  const Row kRows[] = {
      {"started",
       {},
       true,
       "Synchronizing\nPart: ADuC7026, 62 KiB flash\nErasing .. Erased\nWriting 1000 bytes "
       "....\nStarting the code\nDownload Finished... taking N seconds, code started\n",
       ""},
      {"not started",
       {"-donotstart"},
       false,
       "Synchronizing\nPart: ADuC7026, 62 KiB flash\nErasing .. Erased\nWriting 1000 bytes "
       "....\nDownload Finished... taking N seconds, code not started (-donotstart): reset the "
       "part with its BM pin high to run it\n",
       ""},
  };
  // The elapsed time varies from run to run, so it is normalised before the output is compared.
  const std::regex seconds("taking [0-9]+ seconds");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const Bytes image = Pattern(1000, 9);
    WriteFile(dir.File("fw.bin"), image);
    // Each row is run twice: once at the default level, and once with -debug1, where a successful
    // run prints nothing at all.
    for (const bool quiet : {false, true}) {
      std::vector<std::string> options = row.options;
      // -debug1 is put first, ahead of the row's own options.
      if (quiet) options.insert(options.begin(), "-debug1");
      options.insert(options.end(), {"-bin", dir.File("fw.bin")});
      const AducRun run = Download({}, options);
      ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
      const std::string out = std::regex_replace(run.korvane.out, seconds, "taking N seconds");
      if (quiet) {
        EXPECT_EQ(out, row.level1);
      } else {
        // 1000 bytes is already a whole number of words, so the written size equals the image
        // size.
        EXPECT_TRUE(out.ends_with("Image size : 1000\n" + row.level2_tail)) << out;
      }
      const auto packets = run.results.Lines("packet");
      ASSERT_FALSE(packets.empty());
      if (row.started) {
        // The run packet comes last and starts the code at address 0. The simulator records that
        // start as user code.
        EXPECT_EQ(packets.back(), "ACK R 0x00000000 0");
        EXPECT_EQ(run.results.Lines("run"), std::vector<std::string>{"0x00000000 user-code"});
      } else {
        EXPECT_TRUE(PacketsOf(run.results, 'R').empty());
        EXPECT_TRUE(run.results.Lines("run").empty());
      }
      // Only the first 1000 flash bytes are compared; the rest of the flash is not checked here.
      EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
    }
  }
}

TEST(AducChecksEndToEnd, VerifyPacketsFollowTheWritesAndARefusalNamesItsAddress) {
  ScopedTempDir dir;
  const Bytes image = Pattern(1000, 21);
  // The image is linked at 0x80000, so it is written and verified from offset 0.
  WriteFile(dir.File("fw.hex"), IntelHexText(kFlashAddress, image));

  {
    SCOPED_TRACE("flash as written");
    const AducRun run = Download({}, {"-Verify", dir.File("fw.hex")});
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_TRUE(Contains(run.korvane.out, "Writing 1000 bytes ....\nVerifying 1000 bytes ....\n"))
        << run.korvane.out;
    EXPECT_TRUE(std::regex_search(
        run.korvane.out,
        std::regex("Download Finished and Verified correct\\.\\.\\. taking [0-9]+ seconds, code "
                   "started\n$")))
        << run.korvane.out;
    // There are four 250-byte verify packets, at offsets 0, 250 (0xFA), 500 (0x1F4) and 750
    // (0x2EE).
    const std::vector<std::string> expected = {"ACK V 0x00000000 250", "ACK V 0x000000FA 250",
                                               "ACK V 0x000001F4 250", "ACK V 0x000002EE 250"};
    EXPECT_EQ(PacketsOf(run.results, 'V'), expected);
    // Verified after every write and before the start.
    const auto packets = run.results.Lines("packet");
    // The run consists of 1 erase, 4 writes, 4 verifies and 1 run packet. Index 4 being the last
    // write shows that no verify packet came before all the writes were done.
    ASSERT_EQ(packets.size(), 1U + 4U + 4U + 1U);
    EXPECT_EQ(packets[4], "ACK W 0x000002EE 250");
    EXPECT_EQ(packets.back(), "ACK R 0x00000000 0");
  }
  {
    SCOPED_TRACE("one flash byte that does not program");
    const AducRun run =
        Download({"ADuC7026", {"--stuck-byte=0x8012C"}, "115200"}, {"-Verify", dir.File("fw.hex")});
    // The first verify packet succeeds (one dot), the second is refused three times (three stars),
    // and the run ends with status 42 without starting the code.
    EXPECT_EQ(run.korvane.exit_status, 42) << run.korvane.out;
    EXPECT_TRUE(run.korvane.out.ends_with(
        "Verifying 1000 bytes .***\nSend packet failed\n"
        "Verify failed: the flash at 0x000800FA..0x000801F3 differs from the image (verify "
        "packet at offset 0x000000FA)\n"))
        << run.korvane.out;
    EXPECT_EQ(PacketsOf(run.results, 'V'),
              (std::vector<std::string>{"ACK V 0x00000000 250", "NAK V 0x000000FA 250",
                                        "NAK V 0x000000FA 250", "NAK V 0x000000FA 250"}));
    EXPECT_TRUE(PacketsOf(run.results, 'R').empty()) << "code started after a failed verify";
  }
}

TEST(AducChecksEndToEnd, RefusalSilenceAndALostPortEndWithTheirOwnStatuses) {
  struct Row {
    const char* name;
    std::vector<std::string> faults;
    int status;
    std::string output_tail;
  };
  // Sync byte 1, erase packet 10 bytes, write packets of 250 data bytes 259.
  const Row kRows[] = {
      {"erase refused three times",
       {"--nak-first=3"},
       255,
       "Erasing .. ***\nSend packet failed\n"
       "The loader refused the erase packet at 0x00000000 three times\n"},
      {"loader silent after its identification",
       {"--silent-after=24"},
       41,
       "Erasing .. \nSend packet failed\n"
       "The loader did not answer the erase packet at 0x00000000 (sent three times)\n"},
      {"port gone in the second write packet",
       {"--hang-up-after=400"},
       30,
       "Writing 1000 bytes .\nCOM-Port DEVICE went away (Input/output error): was the USB "
       "adapter unplugged?\n"
       "Send packet failed\n"
       "The port went away during the write packet at 0x000000FA\n"},
      {"port gone at the sync",
       {"--hang-up-after=1"},
       30,
       "Synchronizing\n"
       "COM-Port DEVICE went away (Input/output error): was the USB adapter unplugged?\n"
       "The port went away during the synchronisation\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    WriteFile(dir.File("fw.bin"), Pattern(1000, 4));
    const AducRun run = Download({"ADuC7026", row.faults, "115200"}, {"-bin", dir.File("fw.bin")});
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    std::string out = run.korvane.out;
    const std::string device_word = "COM-Port ";
    // The device path changes with each run, so the text between "COM-Port " and " went away" is
    // replaced by DEVICE before the tails are compared.
    if (const std::size_t at = out.find(device_word); at != std::string::npos) {
      const std::size_t end = out.find(" went away", at);
      if (end != std::string::npos) {
        out.replace(at + device_word.size(), end - at - device_word.size(), "DEVICE");
      }
    }
    EXPECT_TRUE(out.ends_with(row.output_tail)) << run.korvane.out;
    EXPECT_TRUE(PacketsOf(run.results, 'R').empty());
  }
}

TEST(AducChecksEndToEnd, StrayBytesBeforeTheIdentificationAreSkipped) {
  ScopedTempDir dir;
  const Bytes image = Pattern(600, 8);
  WriteFile(dir.File("fw.bin"), image);
  // The fault puts stray high bytes around the answer tagged id. The single "answered" sync shows
  // that they did not cost korvane another sync attempt.
  const AducRun run =
      Download({"ADuC7026", {"--high-bytes=id:3:0"}, "115200"}, {"-bin", dir.File("fw.bin")});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  EXPECT_EQ(run.results.Lines("sync"), std::vector<std::string>{"answered"});
  EXPECT_TRUE(Contains(run.korvane.out, "Part: ADuC7026, 62 KiB flash\n")) << run.korvane.out;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
}

TEST(AducChecksEndToEnd, TheSlowLoadersOfADuC7060And7061AreNamedWhenTheRateIsTooHigh) {
  ScopedTempDir dir;
  const Bytes image = Pattern(1000, 6);
  WriteFile(dir.File("fw.bin"), image);
  {
    SCOPED_TRACE("115200: the loader cannot take the rate");
    const AducRun run = Download({"ADuC7061", {}, "115200"}, {"-bin", dir.File("fw.bin")});
    // The simulated ADuC7061 ignores all five sync attempts at 115200. korvane ends with status 4
    // and the hint about slow loaders.
    EXPECT_EQ(run.korvane.exit_status, 4) << run.korvane.out;
    EXPECT_TRUE(run.korvane.out.ends_with(
        "Synchronizing\nNo (or unacceptable) answer on sync attempt\n"
        "If the part is an ADuC7060 or ADuC7061, its loader takes at most 38400 baud: try 38400 "
        "or less\n"))
        << run.korvane.out;
    EXPECT_EQ(run.results.Lines("sync"),
              std::vector<std::string>(5, "unanswered baud=115200 above 38400"));
  }
  {
    SCOPED_TRACE("38400: no warning, the part is programmed");
    const AducRun run = Download({"ADuC7061", {}, "38400"}, {"-bin", dir.File("fw.bin")});
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    // At 38400, the rate does not appear anywhere in the output, so there is neither a hint nor a
    // warning.
    EXPECT_FALSE(Contains(run.korvane.out, "38400")) << run.korvane.out;
    EXPECT_TRUE(Contains(run.korvane.out, "Part: ADuC7061, 32 KiB flash\n")) << run.korvane.out;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
  }
}

// What korvane makes of the identification alone: the simulated loader
// answers with another part's text.
TEST(AducChecksEndToEnd, TheIdentificationDecidesThePartItsChecksAndItsWarnings) {
  ScopedTempDir dir;
  const Bytes image = Pattern(1000, 21);
  WriteFile(dir.File("fw.bin"), image);
  {
    SCOPED_TRACE("a part korvane does not know: nothing erased");
    // The simulated part stays an ADuC7026 at the default 115200 baud; only the identification
    // text it sends is replaced.
    const AducRun run = Download({"ADuC7026", {"--replace=id:ADuC7099    -62  I31  \\r\\n"}},
                                 {"-bin", dir.File("fw.bin")});
    // Status 43: the part name is unknown, so no flash size is known and no packet is sent.
    EXPECT_EQ(run.korvane.exit_status, 43) << run.korvane.out;
    EXPECT_TRUE(run.korvane.out.ends_with(
        "Unknown ADuC70xx part \"ADuC7099\": its flash size is not known, so nothing was "
        "erased.\n"))
        << run.korvane.out;
    EXPECT_TRUE(run.results.Lines("packet").empty());
  }
  {
    SCOPED_TRACE("a slow loader that answered above its limit: warned, then programmed");
    // korvane now sees an ADuC7061 at 115200 and warns. The simulated ADuC7026 loader still takes
    // the rate, so programming succeeds.
    const AducRun run = Download({"ADuC7026", {"--replace=id:ADuC7061    -32  I31  \\r\\n"}},
                                 {"-bin", dir.File("fw.bin")});
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    EXPECT_TRUE(Contains(run.korvane.out,
                         "Part: ADuC7061, 32 KiB flash\n"
                         "Warning: the ADuC7061 loader takes at most 38400 baud; 115200 may "
                         "fail\n"))
        << run.korvane.out;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
  }
}

TEST(AducChecksEndToEnd, OptionsThatDoNotApplyWarnOnceAndTheSizeIsWhatIsWritten) {
  ScopedTempDir dir;
  const Bytes image = Pattern(3000, 13);
  WriteFile(dir.File("fw.hex"), IntelHexText(kFlashAddress, image));
  // -wipe is given twice but must be warned about only once. The warning names -try, not -try7.
  const AducRun run = Download({}, {"-wipe", "-try7", "-stream", "-wipe", dir.File("fw.hex")});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const std::string& out = run.korvane.out;
  EXPECT_EQ(Occurrences(out,
                        "Warning: -wipe does not apply to ADuC70xx: its loader always "
                        "erases the whole flash\n"),
            1U)
      << out;
  EXPECT_EQ(Occurrences(out,
                        "Warning: -try does not apply to ADuC70xx: its loader is "
                        "synchronised with 5 attempts\n"),
            1U)
      << out;
  EXPECT_EQ(Occurrences(out,
                        "Warning: -stream does not apply to ADuC70xx: its loader takes one "
                        "packet at a time, each acknowledged\n"),
            1U)
      << out;
  EXPECT_TRUE(Contains(out, "Image size : 3000\n")) << out;
  // 0x80000 + 3000 = 527288. That number would appear if the image size counted the link address
  // instead of the bytes written.
  EXPECT_FALSE(Contains(out, "527288")) << out;
  EXPECT_TRUE(Contains(out, "Writing 3000 bytes ")) << out;
  // There is exactly one erase packet, and it is acknowledged.
  EXPECT_EQ(PacketsOf(run.results, 'E'), std::vector<std::string>{"ACK E 0x00000000 1"});
  EXPECT_TRUE(std::equal(image.begin(), image.end(), run.results.flash.begin()));
}

TEST(AducChecksEndToEnd, TheSimulatorKnowsTheADuCPartsByName) {
  const ProcessResult list = RunProcess({KORVANE_SIM_BINARY, "--list-parts"}, milliseconds(10000));
  ASSERT_EQ(list.exit_status, 0);
  EXPECT_TRUE(std::regex_search(list.out, std::regex("\nADuC7026 +62 KiB flash ADuC70xx\n")))
      << list.out;
  EXPECT_TRUE(std::regex_search(
      list.out, std::regex("\nADuC7061 +32 KiB flash ADuC70xx, loader at most 38400 baud\n")))
      << list.out;
  for (const char* name : {"ADuC70zz", "ADuC70", "ADuC7099"}) {
    SCOPED_TRACE(name);
    const ProcessResult refused = RunProcess(
        {KORVANE_SIM_BINARY, std::string("--part=") + name, "--time-limit=5"}, milliseconds(10000));
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_TRUE(Contains(refused.err, std::string("unknown ADuC70xx part \"") + name + "\""))
        << refused.err;
  }
}

}  // namespace
}  // namespace korvane::e2e
