// The flash operations that stand alone, run by the built korvane against
// korvane-sim: read back (raw and Intel HEX, a range, a block the line
// spoilt), verify only, erase only, blank check and serial number, on a UU
// part (LPC1768), an LPC8xx part with raw data (LPC812) and a two-bank part
// (LPC4357). None of them may send a command that changes the flash except
// the erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "support/test_seed.h"

namespace korvane::e2e {
namespace {

// The geometry of a simulated part, as the tests expect korvane to report it. banks * bank_size is
// the length of the simulator's flash file.
struct Part {
  const char* name;       // korvane-sim's --part
  std::uint32_t base;     // flash base
  std::size_t bank_size;  // bytes of one bank (of the whole flash on one-bank parts)
  std::size_t banks;
  std::size_t overlay;  // bytes the boot ROM lies over from address 0
  std::uint32_t id;     // part ID, for the serial number
};

constexpr Part kLpc1768{"LPC1768", 0, 512 * 1024, 1, 512, 0x26013F37};
constexpr Part kLpc812{"LPC812M101FDH20", 0, 16 * 1024, 1, 512, 0x00008122};
// Bank A starts at 0x1A000000, and the tests put bank B at 0x1B000000. An overlay of 0 means
// nothing is hidden.
constexpr Part kLpc4357{"LPC4357", 0x1A000000, 512 * 1024, 2, 0, 0xA001C830};
constexpr Part kParts[] = {kLpc1768, kLpc812, kLpc4357};

// Opening the file for reading is the test, so a file that exists but cannot be read counts as
// absent.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Data bytes of an Intel HEX text by address, parsed here independently of
// korvane. Record checksums and the end record are checked.
std::map<std::uint32_t, std::uint8_t> ParseHex(const std::string& text, bool& well_formed) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  // well_formed becomes true only when an end record is the last line. Any malformed line returns
  // an empty map.
  well_formed = false;
  std::uint32_t upper = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // Without a newline, end is npos: the line is the rest of the text, and at jumps to the end.
    at = end == std::string::npos ? text.size() : end + 1;
    // 11 characters is the shortest record: the colon and five bytes in hex.
    if (line.size() < 11 || line[0] != ':') return {};
    Bytes record;
    // The pairs stop while two characters remain, so a trailing CR from CR LF lines is never
    // parsed.
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
      record.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : record) sum = static_cast<std::uint8_t>(sum + byte);
    // Every byte, checksum included, must add to 0 modulo 256. The count byte plus 5 (count, two
    // address bytes, type, checksum) must equal the record's length.
    if (sum != 0 || record.size() != record[0] + 5u) return {};
    const std::uint32_t address = static_cast<std::uint32_t>(record[1] << 8 | record[2]);
    switch (record[3]) {
      case 0x00:
        // Data addresses are offset by the last extended linear address. For example, upper
        // 0x1A000000 with address 0x0010 gives 0x1A000010.
        for (std::size_t i = 0; i < record[0]; ++i) bytes[upper + address + i] = record[4 + i];
        break;
      case 0x01:
        // An end record counts as well formed only when nothing follows it.
        well_formed = at == text.size();
        return bytes;
      case 0x04:
        // Type 04 supplies the upper 16 bits of every later data address.
        upper = static_cast<std::uint32_t>(record[4] << 24 | record[5] << 16);
        break;
      // Any other record type makes the whole file fail, so korvane's output may hold only types
      // 00, 01 and 04.
      default:
        return {};
    }
  }
  return bytes;
}

// Commands the part received that change flash or RAM (prepare, erase,
// write, copy).
std::vector<std::string> ChangingCommands(const SimResults& results) {
  std::vector<std::string> found;
  for (const std::string& line : results.Lines("cmd")) {
    // The letter checked is the one right after the first space of each transcript line; P, E, W
    // and C mark prepare, erase, write and copy.
    const std::size_t letter = line.find(' ') + 1;
    if (letter < line.size() && std::string("PEWC").find(line[letter]) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// korvane's result paired with what the simulator recorded, including its flash at the end.
struct Outcome {
  ProcessResult korvane;
  SimResults sim;
};

// One korvane run against a simulated `part` whose flash holds `flash` (a
// raw flash file: bank A, then bank B).
Outcome RunOn(const ScopedTempDir& dir, const Part& part, const Bytes& flash,
              std::vector<std::string> arguments, std::vector<std::string> sim_arguments = {}) {
  // The flash file keeps the same name, so each later RunOn in the same directory overwrites it.
  const std::string flash_file = dir.File("flash-in.bin");
  WriteFile(flash_file, flash);
  sim_arguments.push_back(std::string("--part=") + part.name);
  sim_arguments.push_back("--flash-in=" + flash_file);
  auto sim = SimProcess::Start(sim_arguments);
  // The device, baud rate and crystal come after the options, as korvane takes them last.
  arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
  Outcome outcome;
  // The limit allows for reading a whole two-bank flash at 115200 baud.
  outcome.korvane = RunKorvane(arguments, milliseconds(120000));
  // The simulator is stopped first so the transcript and flash it reports are final.
  sim->Stop();
  outcome.sim = sim->Results();
  return outcome;
}

std::string Hex32(std::uint64_t value) {
  char text[16];
  // For example, 0x1A000000 prints as "0x1A000000", and 0x1000 as "0x00001000".
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// -- Read back ---------------------------------------------------------------

TEST(FlashOperations, ReadBackGivesTheFlashRawAndAsIntelHex) {
  for (const Part& part : kParts) {
    SCOPED_TRACE(std::string(part.name) + " " + testing::ReplayHint());
    ScopedTempDir dir;
    // The part ID salts the random data so each part gets different contents. ReplayHint in the
    // trace tells how to replay a failing seed.
    const Bytes flash = RandomBytes(part.bank_size * part.banks, part.id);
    const std::string raw = dir.File("flash.bin");
    const std::string hex = dir.File("flash.HEX");
    const Outcome run = RunOn(dir, part, flash, {"-readback", raw, hex});
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out << run.korvane.err;
    EXPECT_TRUE(ChangingCommands(run.sim).empty());

    // Bank A whole, the bytes under the boot ROM erased in the raw file
    // and absent from the HEX file.
    Bytes expected(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(part.bank_size));
    // The raw file holds 0xFF over the overlay in place of the flash's random bytes.
    std::fill_n(expected.begin(), part.overlay, 0xFF);
    EXPECT_TRUE(ReadBytes(raw) == expected);
    bool well_formed = false;
    const Bytes hex_text = ReadBytes(hex);
    const auto records = ParseHex(std::string(hex_text.begin(), hex_text.end()), well_formed);
    EXPECT_TRUE(well_formed);
    // The HEX file holds bank A less the overlay. For LPC1768 that is 524288 - 512 = 523776 bytes,
    // starting at 0x200.
    ASSERT_EQ(records.size(), part.bank_size - part.overlay);
    EXPECT_EQ(records.begin()->first, part.base + part.overlay);
    bool same = true;
    for (const auto& [address, byte] : records)
      same = same && expected[address - part.base] == byte;
    EXPECT_TRUE(same);

    const std::string unread =
        "Not read: 0x00000000..0x000001FF (512 bytes), where the boot ROM "
        "lies over the flash in ISP mode; " +
        raw + " holds 0xFF there, " + hex + " has no data there.\n";
    // Only parts with an overlay get the notice. Its fixed range 0..0x1FF matches the 512-byte
    // overlay of both such parts.
    EXPECT_EQ(run.korvane.out.find(unread) != std::string::npos, part.overlay != 0)
        << run.korvane.out;
    // Without a range, only bank A is read. For LPC4357 that is 0x1A000000..0x1A07FFFF.
    EXPECT_NE(run.korvane.out.find("Flash " + Hex32(part.base) + ".." +
                                   Hex32(part.base + part.bank_size - 1) + " written to " + raw +
                                   " (raw binary).\n"),
              std::string::npos)
        << run.korvane.out;
  }
}

TEST(FlashOperations, ReadBackOfARangeAndOfBankB) {
  struct Case {
    Part part;
    std::uint32_t address;
    std::uint32_t length;
  };
  const Case cases[] = {
      {kLpc1768, 0x1000, 9000},       // several read commands, a short last group
      {kLpc812, 0x3F00, 0x100},       // raw data, the top of the flash
      {kLpc4357, 0x1B07FF00, 0x100},  // the top of bank B
      {kLpc1768, 0x100, 0x200},       // half of it under the boot ROM
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part.name) + " " + Hex32(c.address) + " " + testing::ReplayHint());
    ScopedTempDir dir;
    const Bytes flash = RandomBytes(c.part.bank_size * c.part.banks, c.address);
    const std::string raw = dir.File("range.bin");
    const Outcome run =
        RunOn(dir, c.part, flash,
              {"-debug1", "-readback=" + Hex32(c.address) + "," + std::to_string(c.length), raw});
    ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    // Bank B follows bank A in the simulator's flash file.
    const std::size_t offset = c.address >= 0x1B000000 ? c.address - 0x1B000000 + c.part.bank_size
                                                       : c.address - c.part.base;
    Bytes expected(flash.begin() + static_cast<std::ptrdiff_t>(offset),
                   flash.begin() + static_cast<std::ptrdiff_t>(offset + c.length));
    // The bytes of the range under the overlay. In the last case, 0x200 - 0x100 = 0x100 bytes are
    // expected as 0xFF.
    const std::size_t hidden = c.address < c.part.overlay ? c.part.overlay - c.address : 0;
    std::fill_n(expected.begin(), hidden, 0xFF);
    EXPECT_TRUE(ReadBytes(raw) == expected);
    // At -debug1 a clean read prints nothing; only a range reaching under the overlay brings a
    // notice.
    EXPECT_EQ(run.korvane.out.empty(), hidden == 0) << run.korvane.out;
  }
}

TEST(FlashOperations, ReadBackAsksAgainForABlockWithAWrongChecksum) {
  ScopedTempDir dir;
  const Bytes flash = RandomBytes(kLpc1768.bank_size, 7);
  const std::string raw = dir.File("flash.bin");
  const Outcome run =
      RunOn(dir, kLpc1768, flash, {"-debug3", "-readback=0x2000,8192", raw}, {"--corrupt-read=3"});
  ASSERT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  // 0x2000..0x3FFF, the 8192 bytes asked for.
  EXPECT_TRUE(ReadBytes(raw) == Bytes(flash.begin() + 0x2000, flash.begin() + 0x4000));
  const auto faults = run.sim.Lines("fault");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "wrong checksum on read block 3");
  EXPECT_NE(run.korvane.out.find("Read block checksum wrong, RESEND (attempt 1)\n"),
            std::string::npos);
}

TEST(FlashOperations, ReadBackRefusalsLeaveFilesAndPortAlone) {
  ScopedTempDir dir;
  const std::string existing = dir.Write("existing.bin", "keep me");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // An empty message matches any output, since find of "" gives 0. Those cases rest on the status
  // and on no session being opened.
  const Case cases[] = {
      {{"-readback", existing},
       1,
       "Read-back file " + existing +
           " exists: korvane does not overwrite it (remove it or name another file).\n"},
      {{"-readback"},
       1,
       "-readback needs a file to write (flash.bin for raw binary, flash.hex for Intel HEX).\n"},
      {{"-readback=0x1001,16", dir.File("a.bin")}, 1, ""},
      {{"-readback=0x1000", dir.File("a.bin")}, 1, ""},
      {{"-readback=0,0", dir.File("a.bin")}, 1, ""},
      {{"-ADARM", "-readback", dir.File("a.bin")},
       1,
       "-readback is for NXP LPC parts: the ADuC70xx download loader offers no such command to "
       "korvane.\n"},
      {{"-readback", dir.File("a.bin"), "-eraseonly"},
       1,
       "-eraseonly cannot go with -readback: one operation per run.\n"},
      {{"-readback", "-wipe", dir.File("a.bin")},
       1,
       "-readback cannot go with -wipe: it stands alone.\n"},
      {{"-blankcheck", existing}, 1, "-blankcheck takes no file: \"" + existing + "\".\n"},
      {{"-verifyonly"}, 1, "-verifyonly needs the image files to compare with the flash.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    auto sim = SimProcess::Start({"--part=LPC1768"});
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {sim->Device(), "115200", "12000"});
    const ProcessResult run = RunKorvane(arguments);
    sim->Stop();
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    // No session means the command line was refused before the port was used.
    EXPECT_EQ(sim->Results().Count("session"), 0u);
    EXPECT_FALSE(Exists(dir.File("a.bin")));
  }
  // The existing file must come through every case unchanged.
  EXPECT_TRUE(ReadBytes(existing) == Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

TEST(FlashOperations, ReadBackOutsideTheFlashReadsNothingAndLeavesNoFile) {
  ScopedTempDir dir;
  const std::string raw = dir.File("flash.bin");
  // 0x7F000 + 8192 = 0x81000, which runs past the flash end at 0x80000. Hence status 50 and not a
  // single read command.
  const Outcome run = RunOn(dir, kLpc1768, Bytes(kLpc1768.bank_size, 0xFF),
                            {"-debug1", "-readback=0x7F000,8192", raw});
  EXPECT_EQ(run.korvane.exit_status, 50);
  EXPECT_EQ(run.korvane.out,
            "Read-back range 0x0007F000..0x00080FFF lies outside the flash of LPC1768 "
            "(0x00000000..0x0007FFFF); nothing was read.\n");
  EXPECT_EQ(run.sim.Count("read"), 0u);
  EXPECT_FALSE(Exists(raw));
}

// Ctrl-C (or SIGTERM) in the middle of reading leaves no read-back file
// behind: an empty or partial one could be taken for the flash.
TEST(FlashOperations, ASignalDuringTheReadLeavesNoReadBackFile) {
  ScopedTempDir dir;
  const std::string raw = dir.File("flash.bin");
  const std::string hex = dir.File("flash.hex");
  const std::string flash_file = dir.File("flash-in.bin");
  WriteFile(flash_file, RandomBytes(kLpc1768.bank_size, 7));
  // 512 KiB at 9600 baud on the paced line: minutes of reading.
  auto sim = SimProcess::Start({"--part=LPC1768", "--line-speed", "--flash-in=" + flash_file});
  auto korvane = StartKorvane({"-readback", raw, hex, sim->Device(), "9600", "12000"});
  // Waiting for the first read command ensures the read-back file has been created, as checked
  // next.
  ASSERT_TRUE(sim->WaitForTranscript("cmd 0 R", 1, milliseconds(30000))) << korvane->StdoutSoFar();
  EXPECT_TRUE(Exists(raw));
  korvane->Signal(SIGINT);
  const testing::ChildResult result = korvane->Collect(milliseconds(20000));
  EXPECT_TRUE(result.Exited);
  EXPECT_EQ(result.ExitStatus, 128 + SIGINT) << result.Stdout;
  EXPECT_FALSE(Exists(raw));
  EXPECT_FALSE(Exists(hex));
  sim->Stop();
}

TEST(FlashOperations, CodeReadProtectionEndsReadsWithTheRomsCode) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  ScopedTempDir dir;
  const std::string raw = dir.File("flash.bin");
  const Case cases[] = {
      {{"-debug1", "-readback", raw}, "Wrong answer on Read-Memory-Command\n"},
      {{"-debug1", "-blankcheck"}, "Wrong answer on Blank-Check-Command\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const Outcome run =
        RunOn(dir, kLpc1768, RandomBytes(kLpc1768.bank_size, 8), c.arguments, {"--crp=1"});
    // 19 is the status expected from the simulator's refusal under --crp=1. The erase test with
    // --fail=E:9 shows the same pass-through of the ROM's code.
    EXPECT_EQ(run.korvane.exit_status, 19);
    EXPECT_EQ(run.korvane.out, std::string(c.message) + "CODE READ PROTECTION ENABLED\n");
    EXPECT_FALSE(Exists(raw));
  }
}

// -- Verify only ---------------------------------------------------------------

TEST(FlashOperations, VerifyOnlyComparesWithoutChangingAnything) {
  for (const Part& part : kParts) {
    SCOPED_TRACE(std::string(part.name) + " " + testing::ReplayHint());
    ScopedTempDir dir;
    // An image from 0x100 to 12 KiB with a gap; the part holds it as a
    // download of it left it (vector checksum included where it is read).
    Bytes image = RandomBytes(12 * 1024, part.id + 1);
    // The first 0x100 bytes are in neither file, so they are never compared.
    std::fill(image.begin(), image.begin() + 0x100, 0xFF);
    const std::string file = dir.File("app.hex");
    // app.hex covers 0x100..0x7FF and app2.hex covers 0x1000..0x2FFF. 0x800..0xFFF is the gap.
    WriteFile(file,
              IntelHexText(part.base + 0x100, Bytes(image.begin() + 0x100, image.begin() + 0x800)));
    WriteFile(dir.File("app2.hex"),
              IntelHexText(part.base + 0x1000, Bytes(image.begin() + 0x1000, image.end())));
    // The rest of the flash is random and differs from the image, so only the two file ranges
    // match.
    Bytes flash = RandomBytes(part.bank_size * part.banks, 99);
    std::copy(image.begin() + 0x100, image.begin() + 0x800, flash.begin() + 0x100);
    std::copy(image.begin() + 0x1000, image.end(), flash.begin() + 0x1000);
    // For LPC1768 (overlay 512), (0x800 - 0x200) + (12288 - 4096) = 1536 + 8192 = 9728. For
    // LPC4357 (overlay 0), it is 1792 + 8192 = 9984.
    const std::size_t compared =
        (0x800 - std::max<std::size_t>(0x100, part.overlay)) + (image.size() - 0x1000);

    const Outcome same =
        RunOn(dir, part, flash, {"-debug1", "-verifyonly", file, dir.File("app2.hex")});
    EXPECT_EQ(same.korvane.exit_status, 0);
    std::string expected_text = part.overlay == 0 ? ""
                                                  : "Not compared: 0x00000100..0x000001FF (256 "
                                                    "bytes of the image), where the boot ROM lies "
                                                    "over the flash in ISP mode.\n";
    expected_text += "Flash matches the image: " + std::to_string(compared) + " bytes compared.\n";
    EXPECT_EQ(same.korvane.out, expected_text);
    EXPECT_TRUE(ChangingCommands(same.sim).empty());
    EXPECT_TRUE(same.sim.flash == flash);

    // Two bytes changed, one in each file's part; the gap between them is
    // not compared.
    flash[0x700] ^= 0x01;
    flash[0x900] ^= 0x01;
    flash[0x2345] ^= 0x80;
    const Outcome differ =
        RunOn(dir, part, flash, {"-debug1", "-verifyonly", file, dir.File("app2.hex")});
    EXPECT_EQ(differ.korvane.exit_status, 51);
    char line[96];
    std::string expected_lines;
    for (std::size_t at : {std::size_t{0x700}, std::size_t{0x2345}}) {
      // image[at] is the unchanged value, while flash[at] holds the flipped one.
      std::snprintf(line, sizeof line, "Differs at %s: flash 0x%02X, image 0x%02X\n",
                    Hex32(part.base + at).c_str(), flash[at], image[at]);
      expected_lines += line;
    }
    expected_lines += "Flash differs from the image: 2 of " + std::to_string(compared) +
                      " bytes compared differ.\n";
    EXPECT_NE(differ.korvane.out.find(expected_lines), std::string::npos) << differ.korvane.out;
    EXPECT_TRUE(ChangingCommands(differ.sim).empty());
  }
}

TEST(FlashOperations, VerifyOnlyOfTwoBankPartComparesTheVectorChecksumAsWritten) {
  // LPC4357 flash is not under the boot ROM: the checksum word korvane
  // writes into the vector table is compared too.
  ScopedTempDir dir;
  Bytes image = RandomBytes(4096, 5);
  const std::string file = dir.File("app.hex");
  WriteFile(file, IntelHexText(kLpc4357.base, image));
  std::uint32_t sum = 0;
  // The same sum as WithVectorChecksum uses: the seven vector words other than 0x1C.
  for (std::size_t word = 0; word < 32; word += 4) {
    if (word == 0x1C) continue;
    for (std::size_t i = 0; i < 4; ++i) sum += std::uint32_t{image[word + i]} << (8 * i);
  }
  Bytes flash(kLpc4357.bank_size * 2, 0xFF);
  std::copy(image.begin(), image.end(), flash.begin());
  // The flash holds the image without the patched checksum word, so the word at 0x1C differs.
  const Outcome unpatched = RunOn(dir, kLpc4357, flash, {"-debug1", "-verifyonly", file});
  EXPECT_EQ(unpatched.korvane.exit_status, 51);
  EXPECT_NE(unpatched.korvane.out.find("Differs at 0x1A00001C"), std::string::npos);
  for (std::size_t i = 0; i < 4; ++i)
    flash[0x1C + i] = static_cast<std::uint8_t>((0U - sum) >> (8 * i));
  const Outcome patched = RunOn(dir, kLpc4357, flash, {"-debug1", "-verifyonly", file});
  EXPECT_EQ(patched.korvane.exit_status, 0) << patched.korvane.out;
}

// -- Erase only, blank check ---------------------------------------------------

TEST(FlashOperations, EraseOnlyLeavesEverySectorOfEveryBankBlank) {
  struct Case {
    Part part;
    std::size_t sectors;
  };
  for (const Case& c : {Case{kLpc1768, 30}, Case{kLpc812, 16}, Case{kLpc4357, 30}}) {
    SCOPED_TRACE(c.part.name);
    ScopedTempDir dir;
    const Outcome run = RunOn(dir, c.part, RandomBytes(c.part.bank_size * c.part.banks, 3),
                              {"-debug1", "-eraseonly"});
    EXPECT_EQ(run.korvane.exit_status, 0);
    EXPECT_EQ(run.korvane.out,
              "Flash erased: all " + std::to_string(c.sectors) + " sectors blank.\n");
    EXPECT_EQ(run.sim.flash.size(), c.part.bank_size * c.part.banks);
    EXPECT_TRUE(std::all_of(run.sim.flash.begin(), run.sim.flash.end(),
                            [](std::uint8_t byte) { return byte == 0xFF; }));
    // Erasing and the blank check behind it need no read commands.
    EXPECT_EQ(run.sim.Count("read"), 0u);
  }
}

// Erasing is how a protected part is unlocked; the protection itself holds
// until the next reset, and with it the boot ROM's refusal of blank checks.
TEST(FlashOperations, EraseOnlyUnderCodeReadProtectionEndsWithTheErase) {
  for (const char* crp : {"--crp=1", "--crp=2"}) {
    SCOPED_TRACE(crp);
    ScopedTempDir dir;
    const Outcome run =
        RunOn(dir, kLpc1768, RandomBytes(kLpc1768.bank_size, 5), {"-debug1", "-eraseonly"}, {crp});
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    // Under either protection level the summary reports no blank check at all.
    EXPECT_EQ(run.korvane.out,
              "Flash erased: all 30 sectors; under code read protection the boot ROM refuses "
              "blank checks until the part is reset, so none was checked.\n");
    EXPECT_TRUE(std::all_of(run.sim.flash.begin(), run.sim.flash.end(),
                            [](std::uint8_t byte) { return byte == 0xFF; }));
  }
}

TEST(FlashOperations, EraseOnlyEndsWithTheRomsCodeWhenItRefuses) {
  ScopedTempDir dir;
  const Bytes flash = RandomBytes(kLpc1768.bank_size, 4);
  const Outcome run = RunOn(dir, kLpc1768, flash, {"-debug1", "-eraseonly"}, {"--fail=E:9"});
  EXPECT_EQ(run.korvane.exit_status, 9);
  EXPECT_NE(run.korvane.out.find("Wrong answer on Erase-Command\n"), std::string::npos);
  // A refused erase leaves every byte of the flash as it was.
  EXPECT_TRUE(run.sim.flash == flash);
}

TEST(FlashOperations, BlankCheckFindsAPlantedWord) {
  struct Case {
    Part part;
    std::size_t flash_offset;  // into the flash file
    std::string line;
    std::size_t sectors;
  };
  const Case cases[] = {
      {kLpc1768, 0x5010,
       "Sector 5 (0x00005000, 4 KiB): not blank, offset 0x00000010 holds 0x12345678", 30},
      {kLpc812, 0x3FFC,
       "Sector 15 (0x00003C00, 1 KiB): not blank, offset 0x000003FC holds 0x12345678", 16},
      {kLpc4357, 512 * 1024 + 0x20000,
       "Bank B sector 9 (0x1B020000, 64 KiB): not blank, offset 0x00000000 holds 0x12345678", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part.name);
    ScopedTempDir dir;
    Bytes flash(c.part.bank_size * c.part.banks, 0xFF);
    const Outcome blank = RunOn(dir, c.part, flash, {"-debug1", "-blankcheck"});
    EXPECT_EQ(blank.korvane.exit_status, 0);
    EXPECT_NE(blank.korvane.out.find("Blank check: all " + std::to_string(c.sectors) +
                                     " sectors blank.\n"),
              std::string::npos);

    // The word is planted little-endian, so the flash reads it back as 0x12345678.
    for (std::size_t i = 0; i < 4; ++i)
      flash[c.flash_offset + i] = static_cast<std::uint8_t>(0x12345678 >> (8 * i));
    const Outcome planted = RunOn(dir, c.part, flash, {"-debug1", "-blankcheck"});
    EXPECT_EQ(planted.korvane.exit_status, 53);
    EXPECT_NE(planted.korvane.out.find(c.line + "\n"), std::string::npos) << planted.korvane.out;
    EXPECT_NE(planted.korvane.out.find("Blank check: 1 of " + std::to_string(c.sectors) +
                                       " sectors not blank.\n"),
              std::string::npos);
    EXPECT_TRUE(ChangingCommands(planted.sim).empty());
  }
}

TEST(FlashOperations, BlankCheckOfLpc2xxxSectorZeroReadsBehindTheBootVectors) {
  ScopedTempDir dir;
  // An overlay of 64 stands for the boot vectors the ROM lies over; the ID is unused here.
  const Part lpc2148{"LPC2148", 0, 512 * 1024, 1, 64, 0};
  const Outcome run =
      RunOn(dir, lpc2148, Bytes(lpc2148.bank_size, 0xFF), {"-debug1", "-blankcheck"});
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  // Only the first line of the output is compared.
  EXPECT_EQ(run.korvane.out.substr(0, run.korvane.out.find('\n') + 1),
            "Sector 0 (0x00000000, 4 KiB): blank (from offset 0x40: the boot ROM lies over the "
            "first 64 bytes)\n");
}

// -- Serial number ---------------------------------------------------------------

TEST(FlashOperations, SerialNumberAsThePartHoldsIt) {
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.name);
    ScopedTempDir dir;
    // The simulator gets an empty flash file; only the serial number is read.
    const Outcome run = RunOn(dir, part, {}, {"-debug1", "-serialnumber"});
    EXPECT_EQ(run.korvane.exit_status, 0);
    // korvane-sim's serial number: word i is id * 2654435761 + i * 40503 + 1.
    std::string expected = "Serial number:";
    for (std::uint32_t i = 0; i < 4; ++i) {
      // The unsigned arithmetic wraps modulo 2^32, as the simulator's formula does.
      expected += " " + Hex32(part.id * 2654435761u + i * 40503u + 1);
    }
    EXPECT_EQ(run.korvane.out, expected + "\n");
    EXPECT_TRUE(ChangingCommands(run.sim).empty());
  }
  ScopedTempDir dir;
  // A bank size of 0 gives an empty flash file for a part whose serial number is not read.
  const Outcome none = RunOn(dir, {"LPC2368", 0, 0, 1, 64, 0}, {}, {"-debug1", "-serialnumber"});
  EXPECT_EQ(none.korvane.exit_status, 0);
  EXPECT_EQ(none.korvane.out,
            "LPC2368 has no serial number (its boot ROM has no read-serial-number command).\n");
}

}  // namespace
}  // namespace korvane::e2e
