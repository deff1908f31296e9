// Both flash banks of a two-bank part (LPC4357: bank A at 0x1A000000, bank
// B at 0x1B000000, 512 KiB each), run by the built korvane against
// korvane-sim: an image in bank B, an image in both banks, -wipe, and
// -verifyonly of a bank-B file; the simulator's flash file (bank A, then
// bank B) must hold exactly what the image puts there. Loader refusals
// never reach the part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "support/test_seed.h"

namespace korvane::e2e {
namespace {

// The simulator's flash file holds bank A and then bank B, so bank B's byte at address kBankB + n
// sits at offset kBankBytes + n in it.
constexpr std::uint32_t kBankA = 0x1A000000;
constexpr std::uint32_t kBankB = 0x1B000000;
constexpr std::size_t kBankBytes = 512 * 1024;
constexpr std::size_t kFirstSectorBytes = 8 * 1024;  // LPC43xx sectors 0 to 7

// One Intel HEX text holding `a` at bank A and `b` at bank B (either may be
// empty): the first text without its end record, then the second.
std::string TwoBankHex(const Bytes& a, const Bytes& b) {
  std::string text;
  if (!a.empty()) {
    text = IntelHexText(kBankA, a);
    // Cuts the first text at its last end record so that the joined text has one end record only;
    // with `a` empty the text is `b`'s alone.
    text.resize(text.rfind(":00000001FF"));
  }
  return text + IntelHexText(kBankB, b);
}

// `image` with the word at 0x1C set so that the first eight words add up to 0.
Bytes WithChecksum(Bytes image) {
  std::uint32_t sum = 0;
  // Steps through the first 32 bytes four at a time, adding each little-endian word except the one
  // at 0x1C, the slot being filled; `image` must hold at least 32 bytes.
  for (std::size_t word = 0; word < 32; word += 4) {
    if (word == 0x1C) continue;
    for (std::size_t i = 0; i < 4; ++i) sum += std::uint32_t{image[word + i]} << (8 * i);
  }
  for (std::size_t i = 0; i < 4; ++i)
    image[0x1C + i] = static_cast<std::uint8_t>((0U - sum) >> (8 * i));
  return image;
}

// What korvane printed and returned, together with the simulator's transcript and its flash once
// it has stopped.
struct Outcome {
  ProcessResult korvane;
  SimResults sim;
};

// Each call rewrites the same flash-in.bin with `flash`, so a test may run twice in one directory;
// the simulator is stopped before its results are read.
Outcome RunOn(const ScopedTempDir& dir, const Bytes& flash, std::vector<std::string> arguments) {
  const std::string flash_file = dir.File("flash-in.bin");
  WriteFile(flash_file, flash);
  auto sim = SimProcess::Start({"--part=LPC4357", "--flash-in=" + flash_file});
  arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
  Outcome outcome;
  outcome.korvane = RunKorvane(arguments, milliseconds(120000));
  sim->Stop();
  outcome.sim = sim->Results();
  return outcome;
}

// The part's commands that change flash or its boot bank.
std::vector<std::string> ChangingCommands(const SimResults& results) {
  std::vector<std::string> found;
  for (const std::string& line : results.Lines("cmd")) {
    const std::size_t letter = line.find(' ') + 1;
    // Keeps only P, E, C and S commands, as the text from the letter on, so that a whole command
    // such as "E 0 0 1" can be matched exactly.
    if (letter < line.size() && std::string("PECS").find(line[letter]) != std::string::npos) {
      found.push_back(line.substr(letter));
    }
  }
  return found;
}

bool Sent(const std::vector<std::string>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// No bounds check: `from + count` must not exceed `bytes.size()`.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(TwoBank, AnImageInBankBIsWrittenThereAndBankAIsLeftAlone) {
  SCOPED_TRACE(testing::ReplayHint());
  ScopedTempDir dir;
  const Bytes code = RandomBytes(3000, 1);
  const std::string file = dir.File("bank-b.hex");
  std::ofstream(file) << TwoBankHex({}, code);
  // Random flash in both banks, so that any erase or write outside bank B's first sector shows up
  // as a change.
  const Bytes before = RandomBytes(2 * kBankBytes, 2);
  const Outcome run = RunOn(dir, before, {file});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const Bytes& flash = run.sim.flash;
  ASSERT_EQ(flash.size(), 2 * kBankBytes);
  EXPECT_TRUE(Slice(flash, 0, kBankBytes) == Slice(before, 0, kBankBytes)) << "bank A changed";
  // The image lands at bank B's start with korvane's checksum word in place, not the random word
  // at 0x1C.
  EXPECT_TRUE(Slice(flash, kBankBytes, code.size()) == WithChecksum(code));
  // The rest of bank B's sector 0 was erased with it, the next sector kept.
  const Bytes rest = Slice(flash, kBankBytes + code.size(), kFirstSectorBytes - code.size());
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0xFF; }));
  // Bank B's second sector starts kFirstSectorBytes in and must keep its random bytes.
  EXPECT_TRUE(Slice(flash, kBankBytes + kFirstSectorBytes, 64) ==
              Slice(before, kBankBytes + kFirstSectorBytes, 64));
  const std::vector<std::string> commands = ChangingCommands(run.sim);
  // Only bank B's sector 0 may be erased: the same erase with 0 as its last number would touch
  // bank A.
  EXPECT_TRUE(Sent(commands, "E 0 0 1"));
  EXPECT_FALSE(Sent(commands, "E 0 0 0"));
  EXPECT_NE(run.korvane.out.find("Bank B sector 0: "), std::string::npos) << run.korvane.out;
}

TEST(TwoBank, AnImageInBothBanksFillsBothAndBootsBankA) {
  SCOPED_TRACE(testing::ReplayHint());
  ScopedTempDir dir;
  const Bytes a = RandomBytes(20000, 3);
  const Bytes b = RandomBytes(5000, 4);
  const std::string file = dir.File("both.hex");
  std::ofstream(file) << TwoBankHex(a, b);
  // Flash starts fully erased, so only what the image and -verify bring can differ.
  const Outcome run = RunOn(dir, Bytes(2 * kBankBytes, 0xFF), {"-verify", file});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const Bytes& flash = run.sim.flash;
  ASSERT_EQ(flash.size(), 2 * kBankBytes);
  EXPECT_TRUE(Slice(flash, 0, a.size()) == WithChecksum(a));
  EXPECT_TRUE(Slice(flash, kBankBytes, b.size()) == WithChecksum(b));
  const std::vector<std::string> commands = ChangingCommands(run.sim);
  ASSERT_FALSE(commands.empty());
  // The last changing command is "S 0", so bank A is set as boot bank after both banks are
  // written.
  EXPECT_EQ(commands.back(), "S 0");
}

TEST(TwoBank, WipeErasesBothBanks) {
  SCOPED_TRACE(testing::ReplayHint());
  ScopedTempDir dir;
  const Bytes code = RandomBytes(4096, 5);
  const std::string file = dir.File("app.hex");
  std::ofstream(file) << IntelHexText(kBankA, code);
  const Outcome run = RunOn(dir, RandomBytes(2 * kBankBytes, 6), {"-wipe", file});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const Bytes& flash = run.sim.flash;
  ASSERT_EQ(flash.size(), 2 * kBankBytes);
  EXPECT_TRUE(Slice(flash, 0, code.size()) == WithChecksum(code));
  // After the bank-A image, every remaining byte of both banks must be erased, bank B included,
  // although the image has nothing there.
  EXPECT_TRUE(std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(code.size()), flash.end(),
                          [](std::uint8_t byte) { return byte == 0xFF; }));
  const std::vector<std::string> commands = ChangingCommands(run.sim);
  // -wipe must send a 0-to-14 erase for each bank, the last number telling them apart.
  EXPECT_TRUE(Sent(commands, "E 0 14 0"));
  EXPECT_TRUE(Sent(commands, "E 0 14 1"));
  // The output must not contain "ATTENTION".
  EXPECT_EQ(run.korvane.out.find("ATTENTION"), std::string::npos) << run.korvane.out;
}

TEST(TwoBank, VerifyOnlyComparesBankB) {
  SCOPED_TRACE(testing::ReplayHint());
  ScopedTempDir dir;
  const Bytes code = RandomBytes(2048, 7);
  const std::string file = dir.File("bank-b.hex");
  std::ofstream(file) << TwoBankHex({}, code);
  Bytes flash(2 * kBankBytes, 0xFF);
  const Bytes written = WithChecksum(code);
  // Flash holds exactly what a download of the file would leave in bank B, checksum word included,
  // so the first run must match.
  std::copy(written.begin(), written.end(), flash.begin() + kBankBytes);
  const Outcome same = RunOn(dir, flash, {"-debug1", "-verifyonly", file});
  EXPECT_EQ(same.korvane.exit_status, 0) << same.korvane.out;
  EXPECT_NE(same.korvane.out.find("Flash matches the image: 2048 bytes compared.\n"),
            std::string::npos)
      << same.korvane.out;
  // Flipping one bit at bank-B offset 0x100 must be reported at 0x1B000100, that is kBankB +
  // 0x100.
  flash[kBankBytes + 0x100] ^= 0x01;
  const Outcome differs = RunOn(dir, flash, {"-debug1", "-verifyonly", file});
  EXPECT_EQ(differs.korvane.exit_status, 51);
  EXPECT_NE(differs.korvane.out.find("Differs at 0x1B000100"), std::string::npos)
      << differs.korvane.out;
  // A mismatch found by -verifyonly must never lead to a prepare, erase, copy or boot-bank
  // command.
  EXPECT_TRUE(ChangingCommands(differs.sim).empty());
}

TEST(TwoBank, LoaderRefusalsEndWithStatus1BeforeThePartIsTouched) {
  ScopedTempDir dir;
  struct Row {
    const char* name;
    std::string text;
    std::string message;  // after "File <path>, "
  };
  // A two-byte image whose end record is cut below so that a second record can follow it.
  const std::string two = IntelHexText(kBankA, {1, 2});
  const Row rows[] = {
      {"overlapping records",
       two.substr(0, two.rfind(":00000001FF")) + IntelHexText(kBankA + 1, {3}),
       "line 4: data record puts 0x03 at 0x1A000001, where line 2 put 0x02\n"},
      {"address record of one byte", ":010000041AE1\n:00000001FF\n",
       "line 1: record type 04 holds 1 data bytes, it must hold 2\n"},
  };
  const Bytes flash = RandomBytes(2 * kBankBytes, 8);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.File("bad.hex");
    std::ofstream(file) << row.text;
    // -wipe would erase everything if the part were reached, so an unchanged random flash proves
    // the refusal came first.
    const Outcome run = RunOn(dir, flash, {"-wipe", file});
    EXPECT_EQ(run.korvane.exit_status, 1);
    EXPECT_NE(run.korvane.out.find("File " + file + ", " + row.message), std::string::npos)
        << run.korvane.out;
    EXPECT_EQ(run.korvane.out.find("loaded..."), std::string::npos) << run.korvane.out;
    EXPECT_TRUE(ChangingCommands(run.sim).empty());
    EXPECT_TRUE(run.sim.flash == flash);
  }
}

}  // namespace
}  // namespace korvane::e2e
