// Ordinary mistakes must cost nothing: the built korvane against korvane-sim
// holding earlier contents. A command line, input file or image that cannot
// be right is refused before anything is erased, and the simulated flash is
// byte for byte what it was; an image that leaves sectors alone leaves them
// alone; files korvane writes are never followed through links; Ctrl-C and
// Escape on a console end the synchronisation cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/console_process.h"
#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "e2e/hex_file.h"
#include "tests/support/hex_records.h"

namespace korvane::e2e {
namespace {

// LPC1114/302: 32 KiB of flash in eight 4 KiB sectors.
constexpr const char* kLpc1114 = "--part=0x2540102B";
// The whole simulated flash is compared against FlashOf(prior, kLpc1114Flash), so this must equal
// the size the simulator reports for the part; one test asserts that size exactly.
constexpr std::size_t kLpc1114Flash = 32 * 1024;
// Sector n starts at n * kSector: sector 3, for example, starts at 12288 (0x3000), and sector 4 at
// 0x4000.
constexpr std::size_t kSector = 4 * 1024;

// Bytes that look like code: never 0xFF, so an erase always shows.
std::vector<std::uint8_t> Pattern(std::size_t length, unsigned seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Because of % 251 every value lies in 0..250, so 0xFF (255) never appears and erased bytes
    // always differ from written ones. Example: i = 256, seed = 1 gives (1792 + 31 + 1) % 251 =
    // 1824 % 251 = 67.
    bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + (i >> 8)) % 251);
  }
  return bytes;
}

// Copies each byte unchanged into a char so that an image can be handed to WriteFile as a string.
std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The commands that change flash (prepare, erase, write to RAM, copy) the
// simulated part received.
std::vector<std::string> FlashCommands(const SimResults& results) {
  // Transcript lines of kind "cmd" look like "0 E 1 1", with the command letter right after the
  // first space.
  std::vector<std::string> found;
  for (const std::string& line : results.Lines("cmd")) {
    // If a line has no space, find returns npos and npos + 1 wraps to 0, so the line's first
    // character is tested instead.
    const std::size_t letter = line.find(' ') + 1;
    // Only P, E, W and C are kept; lines with any other letter are skipped, so an empty result
    // means no flash-changing command arrived. The size check stops a line that ends in its first
    // space from being indexed past its end.
    if (letter < line.size() && std::string("PEWC").find(line[letter]) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// The flash as the simulator held it before the run: `prior` from the flash
// base, erased bytes behind it.
std::vector<std::uint8_t> FlashOf(const std::vector<std::uint8_t>& prior, std::size_t size) {
  // Precondition: prior.size() <= size. The priors here are 16, 20 and 28 KiB, and the largest
  // flash size passed is 32 KiB.
  std::vector<std::uint8_t> flash(size, 0xFF);
  std::copy(prior.begin(), prior.end(), flash.begin());
  return flash;
}

// A simulated part with earlier contents and one korvane run against it.
struct Outcome {
  // korvane's exit status and its captured standard output and error.
  ProcessResult korvane;
  // The simulator's state after it was stopped: its final flash bytes and its transcript lines,
  // grouped by kind ("session", "cmd", "go", ...).
  SimResults sim;
};

// Writes prior to prior.bin and starts the simulator with it. It appends the simulator's device,
// the baud rate and the crystal after the caller's arguments, then runs korvane for at most 60 s.
// Each call overwrites the same prior.bin in dir.
Outcome RunOnPart(const ScopedTempDir& dir, const std::string& part,
                  const std::vector<std::uint8_t>& prior, std::vector<std::string> arguments,
                  const char* baud = "115200", const char* crystal = "12000") {
  const std::string prior_file = dir.File("prior.bin");
  WriteFile(prior_file, AsText(prior));
  // Started without --once, because in many rows korvane never opens the port and no session would
  // end by itself; the simulator is stopped explicitly instead.
  auto sim = SimProcess::Start({part, "--flash-in=" + prior_file});
  arguments.insert(arguments.end(), {sim->Device(), baud, crystal});
  Outcome outcome;
  outcome.korvane = RunKorvane(arguments, milliseconds(60000));
  // Stop comes before Results so that the flash and the transcript hold everything the run did.
  sim->Stop();
  outcome.sim = sim->Results();
  return outcome;
}

// A 20 KiB application with valid user code, as the part held it.
std::vector<std::uint8_t> PriorApplication() { return WithVectorChecksum(Pattern(20 * 1024, 1)); }

// -- 1. Validate, then act: the command line -------------------------------

TEST(NothingLost, CommandLineMistakesNeverOpenThePort) {
  ScopedTempDir dir;
  const std::string firmware = dir.File("fw.hex");
  WriteFile(firmware, IntelHexText(0, WithVectorChecksum(Pattern(4096, 2))));
  // This is the shared tail of every crystal refusal; each row puts it after the quoted value.
  const std::string kCrystalForms =
      "give the crystal frequency in kHz as 1 to 5 digits, optionally followed by kHz (12000 or "
      "12000kHz)\n";
  struct Row {
    const char* name;
    std::vector<std::string> options;
    const char* baud;
    const char* crystal;
    std::string out;  // expected somewhere in standard output
    std::string err;  // expected standard error
  };
  const Row kRows[] = {
      {"misspelt options",
       {"-verfy", "-detectonyl"},
       "115200",
       "12000",
       "Unknown command line option: \"-verfy\"; the nearest known option is -Verify\n"
       "Unknown command line option: \"-detectonyl\"; the nearest known option is -detectonly\n",
       ""},
      {"a sync count of 0",
       {"-try0"},
       "115200",
       "12000",
       "",
       "invalid argument for -try: \"-try0\"\n"},
      {"a baud rate with letters",
       {},
       "115200abc",
       "12000",
       "Baud rate \"115200abc\" refused: give digits only, a rate from 300 to 4000000\n",
       ""},
      {"crystal in MHz",
       {},
       "115200",
       "12MHz",
       "Oscillator frequency \"12MHz\" refused: " + kCrystalForms,
       ""},
      {"crystal with a point",
       {},
       "115200",
       "12.000",
       "Oscillator frequency \"12.000\" refused: " + kCrystalForms,
       ""},
      {"crystal of nine digits",
       {},
       "115200",
       "123456789",
       "Oscillator frequency \"123456789\" refused: " + kCrystalForms,
       ""},
      {"crystal not a number",
       {},
       "115200",
       "abc",
       "Oscillator frequency \"abc\" refused: " + kCrystalForms,
       ""},
      {"crystal negative",
       {},
       "115200",
       "-1",
       "Oscillator frequency \"-1\" refused: " + kCrystalForms,
       ""},
      {"crystal empty",
       {},
       "115200",
       "",
       "Oscillator frequency \"\" refused: " + kCrystalForms,
       ""},
  };
  const std::vector<std::uint8_t> prior = PriorApplication();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.options;
    arguments.push_back(firmware);
    // Every row gets a fresh simulator with the same prior, so one row's outcome cannot carry over
    // into the next.
    const Outcome run = RunOnPart(dir, kLpc1114, prior, arguments, row.baud, row.crystal);
    EXPECT_EQ(run.korvane.exit_status, 1) << run.korvane.out;
    // An empty row.out is found at position 0, so for the sync-count row only the error stream is
    // really checked.
    EXPECT_NE(run.korvane.out.find(row.out), std::string::npos) << run.korvane.out;
    // Standard error is compared exactly: an empty expected string means the mistake is reported
    // on standard output alone.
    EXPECT_EQ(run.korvane.err, row.err);
    // The port was never opened: no session, no byte.
    EXPECT_EQ(run.sim.Count("session"), 0U);
    // The whole flash must match: the 20 KiB prior followed by 12 KiB of 0xFF.
    EXPECT_EQ(run.sim.flash, FlashOf(prior, kLpc1114Flash));
  }
}

// -- 1. Validate, then act: the plan against the identified part -----------

TEST(NothingLost, ImagesThatCannotFitAreRefusedBeforeAnyErase) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> prior = PriorApplication();
  // 64 KiB at 0 in extended segment address (02) records.
  std::string segments;
  // This builds 4096 data records of 16 bytes at offsets 0x0000..0xFFF0, so the 16-bit offsets
  // alone cover exactly the first 64 KiB.
  for (std::uint32_t at = 0; at < 0x10000; at += 16) {
    // at % 0x10000 == 0 holds only for at = 0, so a single segment record with base 0 leads the
    // data.
    if (at % 0x10000 == 0) segments += testing::HexRecord(0x02, 0, {0x00, 0x00}) + "\n";
    // Seeding Pattern with the address gives every record its own bytes.
    segments += testing::HexRecord(0x00, static_cast<std::uint16_t>(at), Pattern(16, at)) + "\n";
  }
  // A type 01 end-of-file record closes the file, so the refusal cannot come from a truncated
  // file.
  segments += testing::HexRecord(0x01, 0, {}) + "\n";
  struct Row {
    const char* name;
    std::string file_text;
    int status;
    std::string message;
  };
  // Status 20 marks an image outside the flash and status 9 one that runs past the flash's end.
  // The 64 KiB and 40 KiB rows print both the range line and the sector message.
  const Row kRows[] = {
      {"data at the top of the address space", IntelHexText(0xFFFFFFF0, Pattern(16, 3)), 20,
       "Image at 0xFFFFFFF0..0xFFFFFFFF lies outside the part's flash at 0x00000000..0x00007FFF "
       "(linked for another chip or another address?).\n"},
      {"data at 4 MiB less 16", IntelHexText(0x3FFFF0, Pattern(16, 4)), 20,
       "Image at 0x003FFFF0..0x003FFFFF lies outside the part's flash at 0x00000000..0x00007FFF "
       "(linked for another chip or another address?).\n"},
      {"64 KiB in segment records", segments, 9,
       "Image at 0x00000000..0x0000FFFF runs past the part's flash at 0x00000000..0x00007FFF.\n"
       "Program too large; running out of Flash sectors.\n"},
      {"40 KiB at 0", IntelHexText(0, Pattern(40 * 1024, 5)), 9,
       "Image at 0x00000000..0x00009FFF runs past the part's flash at 0x00000000..0x00007FFF.\n"
       "Program too large; running out of Flash sectors.\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.File("image.hex");
    WriteFile(file, row.file_text);
    // Even with -wipe among the arguments, the refusal has to come before any flash command.
    const Outcome run = RunOnPart(dir, kLpc1114, prior, {"-wipe", file});
    EXPECT_EQ(run.korvane.exit_status, row.status) << run.korvane.out;
    EXPECT_NE(run.korvane.out.find(row.message), std::string::npos) << run.korvane.out;
    // Unlike the command-line test, this one allows a session, since the plan is checked against
    // the part that was identified. The requirement is only that no prepare, erase, RAM write or
    // copy is sent.
    EXPECT_EQ(FlashCommands(run.sim), std::vector<std::string>{});
    EXPECT_EQ(run.sim.flash, FlashOf(prior, kLpc1114Flash));
  }
}

TEST(NothingLost, TwoBankPartsRefuseImagesLinkedAtZeroAndPlaceBinariesInBankA) {
  ScopedTempDir dir;
  // Sectors 0 and 1 of bank A (8 KiB each) hold earlier code.
  const std::vector<std::uint8_t> prior = WithVectorChecksum(Pattern(16384, 6));
  const std::string linked_at_zero = dir.File("zero.hex");
  WriteFile(linked_at_zero, IntelHexText(0, Pattern(1024, 7)));
  // The HEX image at address 0 lies below this part's flash at 0x1A000000, so it is refused with
  // status 20.
  const Outcome refused = RunOnPart(dir, "--part=LPC4337", prior, {linked_at_zero});
  EXPECT_EQ(refused.korvane.exit_status, 20) << refused.korvane.out;
  EXPECT_NE(refused.korvane.out.find("Image at 0x00000000..0x000003FF lies outside the part's "
                                     "flash at 0x1A000000..0x1A07FFFF"),
            std::string::npos)
      << refused.korvane.out;
  EXPECT_EQ(FlashCommands(refused.sim), std::vector<std::string>{});
  // The part's flash is larger than prior, so only the first prior.size() bytes are compared.
  ASSERT_GE(refused.sim.flash.size(), prior.size());
  EXPECT_TRUE(std::equal(prior.begin(), prior.end(), refused.sim.flash.begin()));

  // A raw binary names no address: it goes to the flash base, bank A.
  const std::string binary = dir.File("app.bin");
  const std::vector<std::uint8_t> application = WithVectorChecksum(Pattern(3000, 8));
  WriteFile(binary, AsText(application));
  // With -bin the file carries no address. The next check compares from flash.begin(), which shows
  // where the data landed.
  const Outcome placed = RunOnPart(dir, "--part=LPC4337", prior, {"-donotstart", "-bin", binary});
  EXPECT_EQ(placed.korvane.exit_status, 0) << placed.korvane.out;
  ASSERT_GE(placed.sim.flash.size(), prior.size());
  // The 3000 bytes fit inside the first 8 KiB sector of bank A.
  EXPECT_TRUE(std::equal(application.begin(), application.end(), placed.sim.flash.begin()));
  // Sector 1 holds no byte of the image: untouched.
  EXPECT_TRUE(std::equal(prior.begin() + 8192, prior.end(), placed.sim.flash.begin() + 8192));
}

// -- 2. Only the image's own sectors ---------------------------------------

TEST(NothingLost, AnImageBehindABootLoaderLeavesTheBootLoaderAlone) {
  ScopedTempDir dir;
  // A boot loader in sectors 0-3, old application data in sectors 4-6.
  std::vector<std::uint8_t> prior = WithVectorChecksum(Pattern(16 * 1024, 9));
  // 16 KiB plus 12 KiB makes 28 KiB of prior, which fills sectors 0 to 6 and leaves sector 7
  // erased.
  const std::vector<std::uint8_t> old_application = Pattern(12 * 1024, 10);
  prior.insert(prior.end(), old_application.begin(), old_application.end());
  // At 0x4000 this fills sector 4 and runs 100 bytes into sector 5, so exactly sectors 4 and 5
  // receive data.
  const std::vector<std::uint8_t> application = Pattern(kSector + 100, 11);

  struct Row {
    const char* name;
    std::optional<std::uint32_t> entry;
    std::vector<std::string> options;
    std::string go;  // the go transcript line, or empty: not started
  };
  // The entry 0x4101 has its low bit set, so the go is expected at 0x4100 in Thumb mode (T).
  const Row kRows[] = {
      {"no start address: not started", std::nullopt, {}, ""},
      {"its own start address: started there", 0x4101, {}, "0x00004100 T valid=1"},
      {"verified alike", std::nullopt, {"-Verify"}, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.File("app.hex");
    // The image starts at 0x4000 = 4 * kSector, the first byte of sector 4.
    WriteFile(file, IntelHexText(0x4000, application, 16, row.entry));
    std::vector<std::string> arguments = row.options;
    arguments.push_back(file);
    const Outcome run = RunOnPart(dir, kLpc1114, prior, arguments);
    EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
    // The exact size keeps every begin() + offset comparison below inside the vector.
    ASSERT_EQ(run.sim.flash.size(), kLpc1114Flash);
    // Sectors 0-3 and the checksum in them as they were.
    EXPECT_TRUE(std::equal(prior.begin(), prior.begin() + 4 * kSector, run.sim.flash.begin()));
    // Sectors 4 and 5 hold the application.
    EXPECT_TRUE(
        std::equal(application.begin(), application.end(), run.sim.flash.begin() + 4 * kSector));
    // Sector 6 keeps the old data; sector 7 stays erased.
    EXPECT_TRUE(
        std::equal(prior.begin() + 6 * kSector, prior.end(), run.sim.flash.begin() + 6 * kSector));
    // A command naming sector 0 carries the range " 0 0", as in the erase "0 E 0 0" seen in the
    // gaps test; no flash command here may contain it.
    for (const std::string& command : FlashCommands(run.sim)) {
      EXPECT_EQ(command.find(" 0 0"), std::string::npos) << "sector 0 touched: " << command;
    }
    // Without a start address, korvane must send no go and must say why it did not start the part.
    if (row.go.empty()) {
      EXPECT_EQ(run.sim.Count("go"), 0U);
      EXPECT_NE(run.korvane.out.find("Not started: the image leaves sector 0 alone and names no "
                                     "start address (reset the part to run it).\n"),
                std::string::npos)
          << run.korvane.out;
    } else {
      EXPECT_EQ(run.sim.Lines("go"), std::vector<std::string>{row.go});
    }
    // The boot loader's code is still valid user code.
    const auto ends = run.sim.Lines("session");
    ASSERT_FALSE(ends.empty());
    // The last session line must still report valid=1, because sector 0 and its checksum were
    // never rewritten.
    EXPECT_NE(ends.back().find("valid=1"), std::string::npos) << ends.back();
  }
}

TEST(NothingLost, SectorsInGapsBetweenRecordsAreLeftAlone) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> prior = PriorApplication();
  // Data in sector 0 and in sector 3; sectors 1, 2 and 4 hold none.
  const std::vector<std::uint8_t> vectors = Pattern(256, 12);
  // 512 bytes at 0x3000 lie inside sector 3 only.
  const std::vector<std::uint8_t> table = Pattern(512, 13);
  const std::string file = dir.File("gaps.hex");
  std::string text = IntelHexText(0, vectors);
  // rfind(':') finds the start of the last record, the end record. Cutting there lets the second
  // text be appended, so the file ends with a single end record.
  text.erase(text.rfind(':'));  // drop the end record of the first part
  text += IntelHexText(3 * kSector, table);
  WriteFile(file, text);
  const Outcome run = RunOnPart(dir, kLpc1114, prior, {file});
  EXPECT_EQ(run.korvane.exit_status, 0) << run.korvane.out;
  const std::vector<std::uint8_t> before = FlashOf(prior, kLpc1114Flash);
  const std::vector<std::uint8_t>& after = run.sim.flash;
  ASSERT_EQ(after.size(), before.size());
  // korvane writes the vector checksum into sector 0's data, so the expected bytes are
  // WithVectorChecksum(vectors) and not vectors itself.
  const std::vector<std::uint8_t> patched = WithVectorChecksum(vectors);
  EXPECT_TRUE(std::equal(patched.begin(), patched.end(), after.begin()));
  EXPECT_TRUE(std::equal(table.begin(), table.end(), after.begin() + 3 * kSector));
  // Sectors 1, 2 and 4 to 7 as they were.
  EXPECT_TRUE(
      std::equal(before.begin() + kSector, before.begin() + 3 * kSector, after.begin() + kSector));
  EXPECT_TRUE(std::equal(before.begin() + 4 * kSector, before.end(), after.begin() + 4 * kSector));
  std::vector<std::string> erases;
  for (const std::string& command : FlashCommands(run.sim)) {
    if (command.find(" E ") != std::string::npos) erases.push_back(command);
  }
  // There must be exactly two erases, each covering one sector: sector 0 and sector 3. Sectors 1
  // and 2, which fall in the gap, are not erased.
  EXPECT_EQ(erases, (std::vector<std::string>{"0 E 0 0", "0 E 3 3"}));
}

TEST(NothingLost, InputWithoutAnyDataIsRefusedBeforeThePortOpens) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> prior = PriorApplication();
  const std::string empty_hex = dir.File("empty.hex");
  // This file has an end-of-file record and nothing else.
  WriteFile(empty_hex, testing::HexRecord(0x01, 0, {}) + "\n");
  const std::string addresses_only = dir.File("addresses.hex");
  // Extended linear address (04) and start linear address (05) records name addresses but carry no
  // data byte.
  WriteFile(addresses_only, testing::HexRecord(0x04, 0, {0x00, 0x00}) + "\n" +
                                testing::HexRecord(0x05, 0, {0, 0, 1, 1}) + "\n" +
                                testing::HexRecord(0x01, 0, {}) + "\n");
  const std::string empty_bin = dir.File("empty.bin");
  WriteFile(empty_bin, "");
  const std::vector<std::vector<std::string>> kRows = {
      {empty_hex}, {addresses_only}, {"-wipe", "-bin", empty_bin}};
  for (const auto& arguments : kRows) {
    SCOPED_TRACE(arguments.back());
    const Outcome run = RunOnPart(dir, kLpc1114, prior, arguments);
    EXPECT_EQ(run.korvane.exit_status, 1) << run.korvane.out;
    EXPECT_NE(run.korvane.out.find("No data to download: the input files hold no data byte.\n"),
              std::string::npos)
        << run.korvane.out;
    // Refused before the port opens: the simulator records no session at all.
    EXPECT_EQ(run.sim.Count("session"), 0U);
    EXPECT_EQ(run.sim.flash, FlashOf(prior, kLpc1114Flash));
  }
}

// -- 3. Input files checked -------------------------------------------------

TEST(NothingLost, MalformedInputFilesAreRefusedWithFileAndLine) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> prior = PriorApplication();
  // 8192 bytes make 512 data lines, per the comment below.
  const std::string whole = IntelHexText(0, WithVectorChecksum(Pattern(8192, 14)));
  // Cut at a line boundary: 300 of the 512 data lines and no end record.
  std::size_t cut = 0;
  // Each pass moves just past the next newline. After 301 passes, cut ends on a line boundary with
  // complete records and no end record.
  for (int line = 0; line < 301; ++line) cut = whole.find('\n', cut) + 1;
  std::string bad_checksum = whole;
  const std::size_t third_line = bad_checksum.find('\n', bad_checksum.find('\n') + 1) + 1;
  const std::size_t third_end = bad_checksum.find('\n', third_line);
  // Stepping back over a '\r' before the newline makes CRLF output work too, so last_digit always
  // lands on the checksum's final hex digit.
  const std::size_t last_digit = third_end - (bad_checksum[third_end - 1] == '\r' ? 2 : 1);
  // Swapping '0' and '1', or turning any other digit into '0', always changes the checksum, so the
  // record no longer adds up.
  bad_checksum[last_digit] = bad_checksum[last_digit] == '0' ? '1' : '0';
  struct Row {
    const char* name;
    const char* file_name;
    std::string contents;
    std::string message;  // %s: the file's path
  };
  const Row kRows[] = {
      {"cut short", "half.hex", whole.substr(0, cut),
       "File %s: no end-of-file record (file cut short?)\n"},
      {"wrong checksum", "sum.hex", bad_checksum, "File %s, line 3: record checksum is "},
      {"a raw binary read as HEX", "app.bin", "\x1b[2J" + std::string(100, 'A'),
       "Missing start of record (':') wrong byte \\x1b / 1B (file %s, line 1)\n"
       "(a raw binary file? name it after -bin)\n"},
      {"a stray byte on a later line", "stray.hex",
       testing::HexRecord(0x00, 0, {1, 2, 3, 4}) + "\n\x07\n",
       "Missing start of record (':') wrong byte \\x07 / 07 (file %s, line 2)\n"},
      {"an ELF file without program headers", "app.elf",
       std::string("\x7f"
                   "ELF\x01\x01\x01",
                   7) +
           std::string(11, '\0') + "\x28" + std::string(52, '\0'),
       "File %s: ELF file without loadable data (no PT_LOAD program header with file data): "
       "nothing to download\n"},
      {"an ELF file for x86", "x86.elf",
       std::string("\x7f"
                   "ELF\x01\x01\x01",
                   7) +
           std::string(11, '\0') + "\x03" + std::string(52, '\0'),
       "File %s is an ELF file for machine 3 (x86), not for ARM: build it for the target (e.g. "
       "with arm-none-eabi-gcc)\n"},
      {"an S-record file cut short", "app.srec",
       "S00F000068656C6C6F202020202000003C\nS107000001020304EE\n",
       "File %s: no termination record S7, S8 or S9 (file cut short?)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File(row.file_name);
    WriteFile(path, row.contents);
    std::string message = row.message;
    // Every message holds exactly one %s, which is replaced here by the full path written for that
    // row.
    message.replace(message.find("%s"), 2, path);
    const Outcome run = RunOnPart(dir, kLpc1114, prior, {"-Verify", path});
    EXPECT_EQ(run.korvane.exit_status, 1) << run.korvane.out;
    EXPECT_NE(run.korvane.out.find(message), std::string::npos) << run.korvane.out;
    // No raw ESC byte may reach the output: the binary row's 0x1B must appear only as the escaped
    // text \x1b.
    EXPECT_EQ(run.korvane.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.sim.Count("session"), 0U);
    EXPECT_EQ(run.sim.flash, FlashOf(prior, kLpc1114Flash));
  }
}

TEST(NothingLost, PipesAreReadToTheirEndAndNothingBlocks) {
  ScopedTempDir dir;
  const std::vector<std::uint8_t> application = WithVectorChecksum(Pattern(6000, 15));
  const std::string firmware = dir.File("fw.hex");
  WriteFile(firmware, IntelHexText(0, application));

  // korvane reads its image from a pipe on standard input, and from a
  // process substitution.
  const std::vector<std::string> kShellForms = {
      "cat \"$0\" | \"$@\" /dev/stdin",
      "\"$@\" <(cat \"$0\")",
  };
  for (const std::string& form : kShellForms) {
    SCOPED_TRACE(form);
    // With --once, the simulator's session ends with the connection, so the Wait below returns
    // after korvane closes the port.
    auto sim = SimProcess::Start({kLpc1114, "--once"});
    // Inside bash -c, $0 is the firmware path and $@ is the korvane command appended after it. The
    // device comes in through DEV, so no path is spliced into the script text.
    std::vector<std::string> command = {"/bin/bash", "-c", form + " \"$DEV\" 115200 12000",
                                        firmware};
    const std::vector<std::string> korvane = KorvaneCommand({"-donotstart"});
    command.insert(command.end(), korvane.begin(), korvane.end());
    ::setenv("DEV", sim->Device().c_str(), 1);
    // The exit status is that of the shell, whose last command in both forms is korvane.
    const ProcessResult run = RunProcess(command, milliseconds(60000));
    ::unsetenv("DEV");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    sim->Wait();
    const SimResults results = sim->Results();
    ASSERT_GE(results.flash.size(), application.size());
    EXPECT_TRUE(std::equal(application.begin(), application.end(), results.flash.begin()));
  }

  // A FIFO nobody writes to opens at once and reads as empty; a device
  // (the port named where a file belongs) is refused.
  const std::string fifo = dir.File("fifo.hex");
  // The FIFO is created with no writer; korvane opening it for reading must not hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto sim = SimProcess::Start({kLpc1114});
  // The 20 s bound makes a blocked open or read show up as timed_out instead of hanging the test.
  const ProcessResult from_fifo =
      RunKorvane({fifo, sim->Device(), "115200", "12000"}, milliseconds(20000));
  EXPECT_FALSE(from_fifo.timed_out);
  EXPECT_EQ(from_fifo.exit_status, 1);
  // An empty read is treated as HEX without an end record, with the same message as a cut-short
  // file.
  EXPECT_NE(from_fifo.out.find("File " + fifo + ": no end-of-file record (file cut short?)\n"),
            std::string::npos)
      << from_fifo.out;
  // The device is named first, where a file belongs, and the firmware stands where the port goes.
  const ProcessResult from_port =
      RunKorvane({sim->Device(), firmware, "115200", "12000"}, milliseconds(20000));
  EXPECT_FALSE(from_port.timed_out);
  EXPECT_EQ(from_port.exit_status, 1);
  EXPECT_NE(from_port.out.find("Can't read file " + sim->Device() +
                               ": it is a device, not an image file (the serial port goes after "
                               "the files)\n"),
            std::string::npos)
      << from_port.out;
  // Stopping the simulator before reading its results makes the transcript final for both runs
  // against it.
  sim->Stop();
  // Opened as a file and closed again: nothing was sent.
  EXPECT_EQ(FlashCommands(sim->Results()), std::vector<std::string>{});
  // No sync attempt is recorded, so neither run sent anything on the port.
  EXPECT_EQ(sim->Results().Count("sync"), 0U);
}

// -- 4. Files korvane writes ------------------------------------------------

// korvane in `directory` as its working directory.
ProcessResult RunKorvaneIn(const std::string& directory,
                           const std::vector<std::string>& arguments) {
  // $0 receives the directory, so cd uses it, and exec replaces the shell with korvane so that its
  // exit status is the process's.
  std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", directory};
  const std::vector<std::string> korvane = KorvaneCommand(arguments);
  command.insert(command.end(), korvane.begin(), korvane.end());
  return RunProcess(command, milliseconds(60000));
}

TEST(NothingLost, TheImageDumpIsNeverWrittenThroughALinkOrIntoAnythingButAFile) {
  ScopedTempDir dir;
  const std::string firmware = dir.File("fw.hex");
  const std::vector<std::uint8_t> application = WithVectorChecksum(Pattern(1024, 16));
  WriteFile(firmware, IntelHexText(0, application));
  const std::string victim = dir.File("victim.txt");
  const std::string dump = dir.File("debugout.bin");
  struct Row {
    const char* name;
    // The function plants an obstacle at the dump path, given the dump path and the victim file.
    void (*plant)(const std::string& dump, const std::string& victim);
    std::string warning;
  };
  const Row kRows[] = {
      {"a symbolic link",
       [](const std::string& d, const std::string& v) { (void)!::symlink(v.c_str(), d.c_str()); },
       "Warning: debugout.bin not written: it is a symbolic link\n"},
      {"a dangling symbolic link",
       [](const std::string& d, const std::string& v) {
         (void)!::symlink((v + ".new").c_str(), d.c_str());
       },
       "Warning: debugout.bin not written: it is a symbolic link\n"},
      {"a directory", [](const std::string& d, const std::string&) { ::mkdir(d.c_str(), 0700); },
       "Warning: debugout.bin not written: it is a directory\n"},
      {"a FIFO", [](const std::string& d, const std::string&) { ::mkfifo(d.c_str(), 0600); },
       "Warning: debugout.bin not written: it is not a regular file\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row starts from the same state: the victim is restored, and whatever the previous row
    // planted is removed (unlink for files and links, rmdir for the directory).
    WriteFile(victim, "precious\n");
    ::unlink(dump.c_str());
    ::rmdir(dump.c_str());
    row.plant(dump, victim);
    // A fresh simulator with --once serves each row; the Wait below lets it end its session.
    auto sim = SimProcess::Start({kLpc1114, "--once"});
    const ProcessResult run =
        RunKorvaneIn(dir.Path(), {"-debug4", "fw.hex", sim->Device(), "115200", "12000"});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // Said once, though the dump is written after the file and again once
    // the image is padded.
    const std::size_t first = run.out.find(row.warning);
    EXPECT_NE(first, std::string::npos) << run.out.substr(0, 2000);
    // Searching again from just after the first match proves the warning was printed only once.
    EXPECT_EQ(run.out.find(row.warning, first + 1), std::string::npos) << run.out.substr(0, 2000);
    EXPECT_EQ(ReadText(victim), "precious\n");
    // The dangling link's target, victim.txt.new, must not have been created through the link.
    EXPECT_NE(::access((victim + ".new").c_str(), F_OK), 0);
    sim->Wait();
    const SimResults results = sim->Results();
    ASSERT_GE(results.flash.size(), application.size());
    EXPECT_TRUE(std::equal(application.begin(), application.end(), results.flash.begin()));
  }
  ::unlink(dump.c_str());
  ::rmdir(dump.c_str());

  // A regular file is written as before: the image, mode 0666 less the umask.
  auto sim = SimProcess::Start({kLpc1114, "--once"});
  const ProcessResult run =
      RunKorvaneIn(dir.Path(), {"-debug4", "fw.hex", sim->Device(), "115200", "12000"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.find("Warning: debugout.bin"), std::string::npos);
  const std::string dumped = ReadText(dump);
  ASSERT_GE(dumped.size(), application.size());
  // Bytes are compared only from offset 32 on, as in the other download checks.
  EXPECT_EQ(dumped.substr(32, application.size() - 32), AsText(application).substr(32));
}

// -- 4 and 5: korvane on a console -----------------------------------------

TEST(NothingLost, CtrlCAndEscapeEndTheSynchronisationWithConsoleRestored) {
  ScopedTempDir dir;
  const std::string firmware = dir.File("fw.hex");
  WriteFile(firmware, IntelHexText(0, WithVectorChecksum(Pattern(1024, 17))));
  struct Row {
    const char* name;
    const char* key;
    int status;
  };
  // Ctrl-C ends korvane with the status of a SIGINT exit, 128 + SIGINT; Escape ends it with 10.
  const Row kRows[] = {
      {"Ctrl-C", "\x03", 128 + SIGINT},
      {"Escape", "\x1b", 10},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The simulated part never answers the synchronisation.
    auto sim = SimProcess::Start({kLpc1114, "--ignore-sync=1000000"});
    // With -try1000000, korvane would keep retrying for a long time, so only the typed key can end
    // the run within the time-out.
    ConsoleKorvane console({"-try1000000", "fw.hex", sim->Device(), "115200", "12000"},
                           {.directory = dir.Path(), .role = ConsoleRole::Terminal});
    // The key is typed only once the synchronisation prompt is shown, so it arrives during
    // synchronisation.
    ASSERT_TRUE(console.WaitForOutput("Synchronizing (ESC to abort)..", milliseconds(20000)))
        << console.Output();
    console.Type(row.key);
    EXPECT_EQ(console.Finish(milliseconds(20000)).exit_status, row.status) << console.Output();
    const std::string out = console.Output();
    // The leading ".\n" shows the abort notice starts on a fresh line after the progress dots.
    EXPECT_NE(out.find(".\nUser aborted during synchronisation\n"), std::string::npos) << out;
    ExpectConsoleRestored(console);
    sim->Stop();
    const SimResults results = sim->Results();
    // Synchronisation never completed, so no flash command may have reached the part.
    EXPECT_EQ(FlashCommands(results), std::vector<std::string>{});
  }
}

TEST(NothingLost, AnInterruptedDownloadSaysWhatThePartHolds) {
  ScopedTempDir dir;
  const std::string firmware = dir.File("fw.hex");
  // 24 KiB at 19200 baud, paced by the line: seconds of transfer after the
  // first erase.
  WriteFile(firmware, IntelHexText(0, WithVectorChecksum(Pattern(24 * 1024, 18))));
  struct Row {
    const char* name;
    std::vector<std::string> sim;
    std::vector<std::string> options;
    const char* erased;  // the transcript line that shows the first erase done
  };
  // Each row names the transcript line that marks its first erase as done: an erase command for
  // the LPC1114 and an acknowledged erase packet for the ADuC7026.
  const Row kRows[] = {
      {"LPC1114", {kLpc1114, "--line-speed"}, {}, "cmd 0 E 1 1"},
      {"ADuC7026", {"--aduc", "--line-speed"}, {"-ADARM"}, "packet ACK E"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto sim = SimProcess::Start(row.sim);
    std::vector<std::string> arguments = row.options;
    arguments.insert(arguments.end(), {"fw.hex", sim->Device(), "19200", "12000"});
    ConsoleKorvane console(arguments, {.directory = dir.Path(), .role = ConsoleRole::Terminal});
    // Waiting for that line makes Ctrl-C land after flash was erased and while data is still being
    // sent at 19200 baud.
    ASSERT_TRUE(sim->WaitForTranscript(row.erased, 1, milliseconds(30000))) << console.Output();
    console.Type("\x03");
    EXPECT_EQ(console.Finish(milliseconds(20000)).exit_status, 128 + SIGINT) << console.Output();
    std::string out = console.Output();
    // The console's own echo of the key ("^C") lands wherever the kernel's
    // line discipline gets to it, before or after korvane's notice; it is
    // not korvane's output.
    for (std::size_t echo = out.find("^C"); echo != std::string::npos; echo = out.find("^C")) {
      // Every "^C" echo is removed, wherever it landed, before the notice's position is checked.
      out.erase(echo, 2);
    }
    const std::size_t notice =
        out.find("Download interrupted: the part holds no valid code until the next download.\n");
    ASSERT_NE(notice, std::string::npos) << out;
    // The character just before the notice must be a newline, which the removed echoes could
    // otherwise hide.
    EXPECT_EQ(out[notice - 1], '\n') << out;  // on a fresh line after the dots
    ExpectConsoleRestored(console);
    sim->Stop();
  }
}

TEST(NothingLost, TheTerminalLogIsNeverWrittenThroughALink) {
  ScopedTempDir dir;
  const std::string victim = dir.File("victim2.txt");
  WriteFile(victim, "precious\n");
  // korvane.log in the working directory is a link to victim2.txt, the file that must stay
  // unchanged.
  ASSERT_EQ(::symlink(victim.c_str(), dir.File("korvane.log").c_str()), 0);
  auto sim = SimProcess::Start({kLpc1114});
  // With -logfile, korvane tries to open korvane.log relative to dir, which is given as its
  // working directory.
  ConsoleKorvane console({"-termonly", "-logfile", sim->Device(), "115200", "12000"},
                         {.directory = dir.Path(), .role = ConsoleRole::Terminal});
  ASSERT_TRUE(
      console.WaitForOutput("Terminal started (press Escape to abort)", milliseconds(20000)))
      << console.Output();
  // In terminal mode, Escape ends korvane with status 0, unlike during synchronisation, where it
  // gives 10.
  console.Type("\x1b");
  EXPECT_EQ(console.Finish(milliseconds(20000)).exit_status, 0) << console.Output();
  EXPECT_NE(console.Output().find("Warning: korvane.log not written: it is a symbolic link\n"),
            std::string::npos)
      << console.Output();
  // The link's target must still hold its original contents, so nothing was written through the
  // link.
  EXPECT_EQ(ReadText(victim), "precious\n");
  sim->Stop();
}

}  // namespace
}  // namespace korvane::e2e
