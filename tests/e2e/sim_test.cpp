// korvane-sim as a process on a real pseudo-terminal, driven by a scripted
// host (not korvane): sessions, result files, faults, bad input.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "e2e/harness.h"
#include "tests/support/test_seed.h"

namespace korvane::e2e {
namespace {

// UU encoding of one data line, written out here so that the simulator's
// decoder is checked against an independent encoder.
std::string UuLine(const std::vector<std::uint8_t>& bytes) {
  // Each 6-bit value is written as 0x20 plus the value, except 0, which is written as '`' rather
  // than a space; the first character carries the byte count, so 45 bytes start the line with 'M'.
  auto character = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : 0x20 + v); };
  std::string line(1, character(static_cast<unsigned>(bytes.size())));
  // Three bytes become four characters; a short last group is padded with zero bytes, so 1 byte
  // still yields a length character and four more.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned b0 = bytes[i];
    const unsigned b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const unsigned b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    line += character(b0 >> 2);
    line += character(((b0 & 3) << 4) | (b1 >> 4));
    line += character(((b1 & 15) << 2) | (b2 >> 6));
    line += character(b2 & 63);
  }
  return line;
}

// Writes `data` to RAM with "W" and its UU lines; true when every echo and
// the checksums came back.
bool WriteRam(LineClient& line, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  // Address and byte count go out in decimal; the expected answer is the echoed command and a
  // status of 0.
  const std::string command = "W " + std::to_string(address) + " " + std::to_string(data.size());
  // The number passed to Exchange matches the lines of the answer, here the echo and the status.
  if (line.Exchange(command + "\r\n", 2) != command + "\r\n0\r\n") return false;
  std::uint64_t sum = 0;
  int lines = 0;
  for (std::size_t at = 0; at < data.size(); at += 45) {
    const std::vector<std::uint8_t> chunk(data.begin() + static_cast<long>(at),
                                          data.begin() + static_cast<long>(std::min(at + 45, data.size())));
    for (std::uint8_t byte : chunk) sum += byte;
    const std::string text = UuLine(chunk) + "\r\n";
    // Each UU line must come back echoed unchanged.
    if (line.Exchange(text, 1) != text) return false;
    if (++lines == 20 || at + 45 >= data.size()) {
      const std::string checksum = std::to_string(sum) + "\r\n";
      // The checksum is echoed, then "OK"; the sum and line count restart for the next block.
      if (line.Exchange(checksum, 2) != checksum + "OK\r\n") return false;
      sum = 0;
      lines = 0;
    }
  }
  return true;
}

// Bytes count up from 1, wrapping at 256; bytes 28..31 then become the negated sum of the first
// seven little-endian words, so all eight words add to zero mod 2^32. Word 0 is 0x04030201.
std::vector<std::uint8_t> ValidVectors(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  std::iota(image.begin(), image.end(), 1);
  std::uint32_t sum = 0;
  for (int i = 0; i < 7; ++i) {
    sum += image[4 * i] | image[4 * i + 1] << 8 | image[4 * i + 2] << 16 |
           std::uint32_t{image[4 * i + 3]} << 24;
  }
  const std::uint32_t check = 0u - sum;
  for (int i = 0; i < 4; ++i) image[28 + i] = static_cast<std::uint8_t>(check >> (8 * i));
  return image;
}

// The expected answer to a one-line command: its echo and the decimal status, each ending in
// "\r\n".
std::string Answer(const std::string& command, unsigned code) {
  return command + "\r\n" + std::to_string(code) + "\r\n";
}

TEST(SimProcess, LpcDownloadByHandEndsWithFlashAndTranscript) {
  auto sim = SimProcess::Start({"--part=LPC1768", "--once"});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  const std::vector<std::uint8_t> image = ValidVectors(1024);
  {
    LineClient line(sim->Device());
    ASSERT_TRUE(line.IsOpen());
    ASSERT_TRUE(SynchroniseLpc(line));
    EXPECT_EQ(line.Exchange("U 23130\r\n", 2), Answer("U 23130", 0));
    EXPECT_EQ(line.Exchange("J\r\n", 3), "J\r\n0\r\n637615927\r\n");
    EXPECT_EQ(line.Exchange("P 0 0\r\n", 2), Answer("P 0 0", 0));
    EXPECT_EQ(line.Exchange("E 0 0\r\n", 2), Answer("E 0 0", 0));
    // The image lands in RAM at 0x10000200 (268435968 in decimal).
    ASSERT_TRUE(WriteRam(line, 0x10000200, image));
    EXPECT_EQ(line.Exchange("P 0 0\r\n", 2), Answer("P 0 0", 0));
    // Copies 1024 bytes from RAM 0x10000200 to flash address 0.
    EXPECT_EQ(line.Exchange("C 0 268435968 1024\r\n", 2), Answer("C 0 268435968 1024", 0));
    // 268436480 is 0x10000400, offset 512 of the RAM copy, so this compares the second half of the
    // flash with its source.
    EXPECT_EQ(line.Exchange("M 512 268436480 512\r\n", 2), Answer("M 512 268436480 512", 0));
    EXPECT_EQ(line.Exchange("G 0 T\r\n", 2), Answer("G 0 T", 0));
  }
  const ProcessResult ended = sim->Wait();
  EXPECT_EQ(ended.exit_status, 0) << ended.err;
  EXPECT_NE(ended.err.find("user code valid"), std::string::npos) << ended.err;

  const SimResults results = sim->Results();
  ASSERT_EQ(results.flash.size(), 512u * 1024u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), results.flash.begin()));
  // The first byte past the 1024-byte image is still erased.
  EXPECT_EQ(results.flash[1024], 0xFF);
  EXPECT_EQ(results.Lines("go"), std::vector<std::string>{"0x00000000 T valid=1"});
  EXPECT_EQ(results.Lines("data"),
            std::vector<std::string>{"0x10000200 1024 lines=23 checksums=2 resends=0"});
  EXPECT_EQ(results.Count("violation"), 0u);
  EXPECT_EQ(results.Lines("session").back(), "1 end valid=1 violations=0");
}

TEST(SimProcess, TheActiveBootBankOfATwoBankPartOutlastsAReset) {
  auto sim = SimProcess::Start({"--part=LPC4337"});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  const std::vector<std::uint8_t> image = ValidVectors(512);
  {
    LineClient line(sim->Device());
    ASSERT_TRUE(SynchroniseLpc(line));
    EXPECT_EQ(line.Exchange("U 23130\r\n", 2), Answer("U 23130", 0));
    EXPECT_EQ(line.Exchange("P 0 0 1\r\n", 2), Answer("P 0 0 1", 0));
    EXPECT_EQ(line.Exchange("E 0 0 1\r\n", 2), Answer("E 0 0 1", 0));
    ASSERT_TRUE(WriteRam(line, 0x10001000, image));
    EXPECT_EQ(line.Exchange("P 0 0 1\r\n", 2), Answer("P 0 0 1", 0));
    // 452984832 is 0x1B000000, the copy target, and 268439552 is 0x10001000, where the RAM write
    // went; the copy lands at offset 512 KiB of the flash file, as the check below reads it.
    EXPECT_EQ(line.Exchange("C 452984832 268439552 512\r\n", 2),
              Answer("C 452984832 268439552 512", 0));
    // Selects bank 1 to boot from; the second session checks that this choice persists.
    EXPECT_EQ(line.Exchange("S 1\r\n", 2), Answer("S 1", 0));
  }
  ASSERT_TRUE(sim->WaitForTranscript("session 1 end"));
  {
    // A new session is a reset: bank B, valid, still boots.
    LineClient line(sim->Device());
    ASSERT_TRUE(SynchroniseLpc(line));
  }
  ASSERT_TRUE(sim->WaitForTranscript("session 2 end"));
  sim->Stop();
  const SimResults results = sim->Results();
  EXPECT_EQ(results.Lines("bootbank"), std::vector<std::string>{"1"});
  const std::vector<std::string> sessions = results.Lines("session");
  // Each session leaves two session lines, its end line second, so two sessions make four and the
  // end lines sit at indices 1 and 3.
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions[1], "1 end valid=1 violations=0");
  EXPECT_EQ(sessions[3], "2 end valid=1 violations=0");
  // Bank A holds nothing valid: only the setting makes the part boot.
  EXPECT_EQ(results.flash[0x1C], 0xFF);
  // Bank B follows bank A's 512 KiB in the flash file.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), results.flash.begin() + 512 * 1024));

  // Under code read protection the setting cannot change.
  auto protected_sim = SimProcess::Start({"--part=LPC4337", "--crp=1", "--once"});
  {
    LineClient line(protected_sim->Device());
    ASSERT_TRUE(SynchroniseLpc(line));
    EXPECT_EQ(line.Exchange("U 23130\r\n", 2), Answer("U 23130", 0));
    // With --crp=1 the boot-bank command is answered with status 19 instead of 0.
    EXPECT_EQ(line.Exchange("S 1\r\n", 2), Answer("S 1", 19));
  }
  protected_sim->Wait();
  // The refused S leaves no bootbank line.
  EXPECT_TRUE(protected_sim->Results().Lines("bootbank").empty());
}

TEST(SimProcess, SurvivesTheDeviceClosedAndReopened) {
  // "/tmp" exists as a directory, so the link cannot be made there and the run must end with a
  // nonzero status.
  auto sim = SimProcess::Start({"--part=LPC4337", "--link=" + std::string("/tmp")});
  // A link over an existing directory is refused; start a proper one.
  EXPECT_NE(sim->Wait().exit_status, 0);

  ScopedTempDir dir;
  const std::string link = dir.File("ttyLPC");
  sim = SimProcess::Start({"--part=LPC4337", "--link=" + link});
  ASSERT_FALSE(sim->Device().empty()) << sim->Stderr();
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE(session);
    LineClient line(link);
    ASSERT_TRUE(line.IsOpen());
    // Every opening is a reset into the boot loader.
    ASSERT_TRUE(SynchroniseLpc(line)) << ::testing::PrintToString(sim->Results().transcript);
    // On the LPC4337 the J answer is four lines: echo, status and two numbers, unlike the three of
    // the LPC1768.
    EXPECT_EQ(line.Exchange("J\r\n", 4), "J\r\n0\r\n2684471856\r\n0\r\n");
    line.Send("P 0 0");  // half a command, then the host goes away
    line.Close();
    ASSERT_TRUE(sim->WaitForTranscript("session " + std::to_string(session + 1) + " end"));
  }
  EXPECT_TRUE(sim->Running());
  const ProcessResult ended = sim->Stop();
  EXPECT_EQ(ended.exit_status, 0) << ended.err;
  struct stat info{};
  EXPECT_NE(::lstat(link.c_str(), &info), 0);  // the link goes with the simulator
  // Three sessions at two session lines each.
  EXPECT_EQ(sim->Results().Count("session"), 6u);
}

TEST(SimProcess, RandomBytesNeverStopIt) {
  auto sim = SimProcess::Start({"--part=LPC1768"});
  ASSERT_FALSE(sim->Device().empty());
  SCOPED_TRACE(testing::ReplayHint());
  std::mt19937_64 random(testing::TestSeed());
  for (int session = 0; session < 4; ++session) {
    LineClient line(sim->Device());
    for (int burst = 0; burst < 40; ++burst) {
      // Each burst is 0 to 1999 bytes of any value, drawn from TestSeed so the replay hint in the
      // trace can repeat a failing run.
      std::string noise(static_cast<std::size_t>(random() % 2000), '\0');
      for (char& c : noise) c = static_cast<char>(random());
      // Bursts 0, 10, 20 and 30 also carry the host's synchronisation lines and a W command, so
      // later noise can arrive while the simulator is awaiting data lines, not only before
      // synchronisation.
      if (burst % 10 == 0) noise += "?Synchronized\r\n12000\r\nW 268435968 4096\r\n";
      line.Send(noise);
      line.ReadFor(milliseconds(1));
    }
    line.ReadFor(milliseconds(20));
    line.Close();
    // The next host comes after this one has gone, as korvane runs do.
    ASSERT_TRUE(sim->WaitForTranscript("session " + std::to_string(session + 1) + " end"));
  }
  // After four sessions of noise the simulator must still run and answer a clean session normally.
  ASSERT_TRUE(sim->Running());
  LineClient line(sim->Device());
  ASSERT_TRUE(SynchroniseLpc(line));
  EXPECT_EQ(line.Exchange("U 23130\r\n", 2), Answer("U 23130", 0));
}

TEST(SimProcess, AducLoaderOverThePty) {
  auto sim = SimProcess::Start({"--part=ADuC7026", "--once"});
  ASSERT_FALSE(sim->Device().empty());
  {
    LineClient line(sim->Device());
    line.Send("\x08");
    // "\x08" asks for a 24-byte identification that starts with the part name.
    const std::string id = line.ReadExactly(24);
    EXPECT_EQ(id.substr(0, 8), "ADuC7026");
    line.Send(std::string("\x07\x0E\x06\x45\x00\x00\x00\x00\x00\xB5", 10));
    EXPECT_EQ(line.ReadExactly(1), "\x06");
    // W at 0: 07 0E 07 'W' 00 00 00 00 AA 55, checksum so that N..cs sum to 0.
    std::string write("\x07\x0E\x07\x57\x00\x00\x00\x00\xAA\x55", 10);
    std::uint8_t sum = 0;
    // Bytes from index 2 onward are summed; appending the negated sum makes them add to 0 mod 256.
    for (std::size_t i = 2; i < write.size(); ++i) sum = static_cast<std::uint8_t>(sum + write[i]);
    write.push_back(static_cast<char>(0u - sum));
    line.Send(write);
    EXPECT_EQ(line.ReadExactly(1), "\x06");
    // Raising the checksum by one breaks that sum; the reply becomes "\x07", and the flash keeps
    // the AA 55 of the good write.
    write.back() = static_cast<char>(write.back() + 1);
    line.Send(write);
    EXPECT_EQ(line.ReadExactly(1), "\x07");
  }
  EXPECT_EQ(sim->Wait().exit_status, 0);
  const SimResults results = sim->Results();
  ASSERT_EQ(results.flash.size(), 62u * 1024u);
  EXPECT_EQ(results.flash[0], 0xAA);
  EXPECT_EQ(results.flash[1], 0x55);
  EXPECT_EQ(results.Count("packet"), 3u);
}

TEST(SimProcess, LineFaults) {
  auto sim = SimProcess::Start({"--ignore-sync=2", "--chunk=3:5", "--high-bytes=J:2:2",
                                "--fail=K:11", "--once"});
  ASSERT_FALSE(sim->Device().empty());
  {
    LineClient line(sim->Device());
    // --ignore-sync=2 leaves the first two "?" unanswered; the third, inside SynchroniseLpc, gets
    // an answer.
    line.Send("?");
    EXPECT_EQ(line.ReadFor(milliseconds(50)), "");
    line.Send("?");
    EXPECT_EQ(line.ReadFor(milliseconds(50)), "");
    ASSERT_TRUE(SynchroniseLpc(line));  // chunks put together again
    // --fail=K:11 makes K answer status 11.
    EXPECT_EQ(line.Exchange("K\r\n", 2), Answer("K", 11));
    line.Send("J\r\n");
    // 17 bytes are "J\r\n0\r\n637615927\r\n"; --high-bytes=J:2:2 adds two bytes at or above 0x80
    // around the answer, but after the echo, at indices 3..4 and 19..20.
    const std::string answer = line.ReadExactly(2 + 17 + 2);
    ASSERT_EQ(answer.size(), 21u);
    // The echo goes out as the command arrives; the answer comes wrapped.
    EXPECT_EQ(answer.substr(0, 3), "J\r\n");
    EXPECT_GE(static_cast<unsigned char>(answer[3]), 0x80);
    EXPECT_GE(static_cast<unsigned char>(answer[4]), 0x80);
    EXPECT_EQ(answer.substr(5, 14), "0\r\n637615927\r\n");
    EXPECT_GE(static_cast<unsigned char>(answer[19]), 0x80);
    EXPECT_GE(static_cast<unsigned char>(answer[20]), 0x80);
  }
  EXPECT_EQ(sim->Wait().exit_status, 0);
  EXPECT_EQ(sim->Results().Count("fault"), 1u);  // the high bytes
}

TEST(SimProcess, ReplacedAnswerWithItsEchoAtTheLineEnd) {
  // The first J gets the replacement text in place of its echo and answer; the second J is
  // answered normally.
  auto sim = SimProcess::Start({"--echo-at-line-end", "--replace=J:J\\r\\nX\\r\\n:1", "--once"});
  ASSERT_FALSE(sim->Device().empty());
  {
    LineClient line(sim->Device());
    ASSERT_TRUE(SynchroniseLpc(line));
    line.Send("J");
    EXPECT_EQ(line.ReadFor(milliseconds(50)), "");  // no echo before the line ends
    line.Send("\r\n");
    // The replacement holds its own "J\r\n", so it stands in for the echo as well.
    EXPECT_EQ(line.ReadExactly(6), "J\r\nX\r\n");  // the first answer to J, echo and all
    EXPECT_EQ(line.Exchange("J\r\n", 3), "J\r\n0\r\n637615927\r\n");
  }
  EXPECT_EQ(sim->Wait().exit_status, 0);
  EXPECT_EQ(sim->Results().Count("fault"), 1u);
}

TEST(SimProcess, SilentAfterNBytes) {
  auto sim = SimProcess::Start({"--silent-after=20"});
  LineClient line(sim->Device());
  line.Send("?");
  EXPECT_EQ(line.ReadUntil("\r\n"), "Synchronized\r\n");
  line.Send("Synchronized\r\n");
  // The answer "Synchronized\r\n" used 14 bytes, so only 6 bytes of the host's echo come out.
  EXPECT_EQ(line.ReadExactly(6), "Synchr");  // 20 bytes in all
  EXPECT_EQ(line.ReadFor(milliseconds(50)), "");
  line.Send("12000\r\nJ\r\n");
  // Once silent, the simulator sends nothing more, whatever the host sends.
  EXPECT_EQ(line.ReadFor(milliseconds(50)), "");
}

TEST(SimProcess, LineSpeedFollowsTheHostsBaudRate) {
  auto sim = SimProcess::Start({"--line-speed"});
  LineClient line(sim->Device(), B9600);
  // "?" and "Synchronized\r\n" are 15 bytes: at 9600 baud at least 15.6 ms.
  const auto start = std::chrono::steady_clock::now();
  line.Send("?");
  EXPECT_EQ(line.ReadUntil("\r\n"), "Synchronized\r\n");
  // At ten bits a byte, 15 bytes are 150 bits, and 150 / 9600 s is 15.625 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(15600));
}

TEST(SimProcess, VerdictAndFlashOnRequest) {
  ScopedTempDir dir;
  const std::string expected = dir.File("expected.bin");
  {
    std::FILE* file = std::fopen(expected.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("\x01\x02", file);
    std::fclose(file);
  }
  auto sim = SimProcess::Start({"--expect=" + expected, "--once"});
  {
    LineClient line(sim->Device());
    ASSERT_TRUE(SynchroniseLpc(line));
  }
  const ProcessResult ended = sim->Wait();
  EXPECT_EQ(ended.exit_status, 1);  // the flash is still erased
  EXPECT_NE(ended.err.find("does NOT match"), std::string::npos) << ended.err;
  // Both expected bytes differ from the erased flash and none lie outside it.
  EXPECT_EQ(sim->Results().Lines("verdict"),
            std::vector<std::string>{"differ bytes=2 differing=2 outside=0"});

  // The 2-byte file fills flash 0 and 1; the rest stays 0xFF.
  auto running = SimProcess::Start({"--flash-in=" + expected});
  ASSERT_TRUE(running->Running());
  ::kill(running->Pid(), SIGUSR1);
  // SIGUSR1 makes the running simulator write its flash file; this polls for it up to 2500 times 2
  // ms, 5 s.
  for (int i = 0; i < 2500 && running->Results().flash.empty(); ++i) ::usleep(2000);
  const SimResults results = running->Results();
  ASSERT_EQ(results.flash.size(), 512u * 1024u);
  EXPECT_EQ(results.flash[0], 1);
  EXPECT_EQ(results.flash[1], 2);
  EXPECT_EQ(results.flash[2], 0xFF);
}

// The time limit given to Start is 200 ms; Wait allows 10 s, so reaching the limit must end the
// run with status 0 and a "time limit" message.
TEST(SimProcess, TimeLimitEndsIt) {
  auto sim = SimProcess::Start({}, milliseconds(200));
  const ProcessResult ended = sim->Wait(milliseconds(10000));
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_NE(ended.err.find("time limit"), std::string::npos);
}

TEST(SimProcess, BadCommandLine) {
  // Runs the binary without RunSim's appended time limit and relies on the refusal ending the run
  // at once.
  const ProcessResult result = RunProcess({KORVANE_SIM_BINARY, "--part=LPC9999"}, milliseconds(10000));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("unknown part"), std::string::npos);
}

}  // namespace
}  // namespace korvane::e2e
