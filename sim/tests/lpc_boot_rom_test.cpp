// The LPC boot ROM model driven byte by byte, as a host would over the line.
#include "sim/lpc_boot_rom.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "sim/tests/recording_sink.h"
#include "sim/uu_codec.h"
#include "tests/support/test_seed.h"

namespace korvane::sim {
namespace {

// A RAM address used as the write and copy buffer throughout; commands take decimal arguments, so
// `kRam` below carries the same value as a decimal string.
constexpr std::uint32_t kRamBuffer = 0x10000200;  // above the ROM's RAM on Cortex-M parts

// A boot ROM of one part with a host's view of it.
class SimulatedLpc {
 public:
  // `rom_` is handed `faults_`, `transcript_` and `sink_`. Because those members are declared
  // before `rom_`, they are built first whatever order the initialiser list shows. The part name
  // is looked up with `FindLpcPart` and dereferenced directly.
  explicit SimulatedLpc(const char* part, FaultPlan faults = {},
                        std::optional<Crp> crp = std::nullopt)
      : faults_(std::move(faults)), rom_(*FindLpcPart(part), faults_, transcript_, sink_, crp) {
    // Starting the session leaves the ROM waiting for '?', so every test begins with the
    // handshake.
    rom_.BeginSession();
  }

  // Sends bytes; returns what the ROM sent back.
  std::string Send(std::string_view bytes) {
    rom_.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // Taking from the sink returns only the bytes produced since the last call. The echo tests
    // depend on this when they send one character at a time.
    return sink_.Take();
  }
  std::string Command(const std::string& line) { return Send(line + "\r\n"); }

  // These ASSERTs abort only this helper, not the calling test. A failed handshake therefore shows
  // up as a fatal failure while the test itself carries on.
  void Synchronise() {
    ASSERT_EQ(Send("?"), "Synchronized\r\n");
    ASSERT_EQ(Send("Synchronized\r\n"), "Synchronized\r\nOK\r\n");
    // The crystal line is echoed and acknowledged like the confirmation. After this the ROM takes
    // commands.
    ASSERT_EQ(Send("12000\r\n"), "12000\r\nOK\r\n");
  }
  void SynchroniseAndUnlock() {
    Synchronise();
    // Unlocking is what lets erase, copy and go through; without it those commands answer 15 in
    // the table below.
    ASSERT_EQ(Command("U 23130"), "U 23130\r\n0\r\n");
  }

  // "W" plus its UU data phase, the way the manuals describe it: 20 lines,
  // then the sum of their bytes, answered OK.
  void WriteRam(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    // The command is acknowledged with its echo and result 0 before any data line may follow.
    const std::string command = "W " + std::to_string(address) + " " + std::to_string(data.size());
    ASSERT_EQ(Command(command), command + "\r\n0\r\n");
    std::size_t lines = 0;
    std::uint64_t sum = 0;
    // Each UU line carries at most 45 raw bytes. For 1024 bytes that gives 22 full lines and one
    // line of 34 bytes.
    for (std::size_t at = 0; at < data.size(); at += 45) {
      const std::size_t n = std::min<std::size_t>(45, data.size() - at);
      const std::string line = EncodeUuLine(std::span(data.data() + at, n));
      // The checksum is the plain sum of the raw bytes, not of the encoded characters.
      for (std::size_t i = 0; i < n; ++i) sum += data[at + i];
      ASSERT_EQ(Send(line + "\r\n"), line + "\r\n");
      if (++lines == 20 || at + n == data.size()) {
        ASSERT_EQ(Command(std::to_string(sum)), std::to_string(sum) + "\r\nOK\r\n");
        // The line count and sum restart for each checksum group.
        lines = 0;
        sum = 0;
      }
    }
  }

  LpcBootRom& Rom() { return rom_; }
  Transcript& Log() { return transcript_; }
  RecordingSink& Sink() { return sink_; }
  // The offset counts from the start of the flash contents the ROM keeps, so 0 is the first flash
  // byte.
  std::uint8_t FlashByte(std::size_t offset) const { return rom_.FlashContents()[offset]; }

 private:
  FaultPlan faults_;
  Transcript transcript_;
  RecordingSink sink_;
  LpcBootRom rom_;
};

// Builds echo, CR LF, result code, CR LF, then any extra lines. For example, `Answer("J", 0,
// "637615927\r\n")` gives `"J\r\n0\r\n637615927\r\n"`.
std::string Answer(const std::string& command, unsigned code, const std::string& extra = "") {
  return command + "\r\n" + std::to_string(code) + "\r\n" + extra;
}

// Eight vector words that sum to 0, then a recognisable body.
std::vector<std::uint8_t> ValidImage(std::size_t size, std::uint32_t slot = 0x1C) {
  std::vector<std::uint8_t> image(size);
  // The byte pattern `i * 7 + 3` (truncated to 8 bits) keeps the body distinct from erased 0xFF
  // flash and from zeros.
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  auto word = [&](std::size_t at) {
    // Assembles a little-endian word. The top byte is widened to 32 bits before its shift so it
    // cannot land in the sign bit of an int.
    return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | std::uint32_t{image[at + 3]} << 24;
  };
  std::uint32_t sum = 0;
  // The first 32 bytes are the eight vector words. The checksum slot itself is left out of the
  // sum.
  for (std::size_t at = 0; at < 32; at += 4) {
    if (at != slot) sum += word(at);
  }
  // Two's-complement negation makes all eight words wrap to 0. If the other seven sum to 5, the
  // check word is 0xFFFFFFFB.
  const std::uint32_t check = 0u - sum;
  // The check word is stored little-endian into the slot.
  for (int i = 0; i < 4; ++i) image[slot + i] = static_cast<std::uint8_t>(check >> (8 * i));
  return image;
}

// Bytes before the first '?' are ignored. After the handshake, J answers with the part
// identification.
TEST(LpcHandshake, AutobaudConfirmationAndCrystal) {
  SimulatedLpc lpc("LPC1768");
  EXPECT_EQ(lpc.Send("xyz"), "");  // noise before the '?' is not answered
  lpc.Synchronise();
  EXPECT_EQ(lpc.Command("J"), Answer("J", 0, "637615927\r\n"));
}

// A misspelt confirmation is echoed without OK and sends the ROM back to autobaud, so J is ignored
// until '?' comes again.
TEST(LpcHandshake, WrongConfirmationReturnsToAutobaud) {
  SimulatedLpc lpc("LPC1768");
  EXPECT_EQ(lpc.Send("?"), "Synchronized\r\n");
  EXPECT_EQ(lpc.Send("Synchronised\r\n"), "Synchronised\r\n");
  EXPECT_EQ(lpc.Command("J"), "");  // waiting for '?' again
  lpc.Synchronise();
}

// `ignore_sync = 3` leaves the first three '?' unanswered; the fourth gets through.
TEST(LpcHandshake, IgnoresTheFirstSyncAttemptsOnRequest) {
  FaultPlan faults;
  faults.ignore_sync = 3;
  SimulatedLpc lpc("LPC1768", faults);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lpc.Send("?"), "");
  EXPECT_EQ(lpc.Send("?"), "Synchronized\r\n");
}

TEST(LpcHandshake, ResetReturnsToAutobaudWhileFaultsCountOn) {
  FaultPlan faults;
  faults.ignore_sync = 1;
  SimulatedLpc lpc("LPC1768", faults);
  EXPECT_EQ(lpc.Send("?"), "");
  EXPECT_EQ(lpc.Send("?"), "Synchronized\r\n");
  // Once "Synchronized" has been sent, the ROM treats incoming bytes as the confirmation line, so
  // a further '?' is only echoed.
  EXPECT_EQ(lpc.Send("?"), "?");  // no confirmation: echoed, the rest of the line awaited
  // The reset comes mid-handshake. The following handshake succeeds on the first try because the
  // ignored-attempt count is not restored.
  lpc.Rom().Reset();
  // The ignored attempt was this session's; the reset does not bring another.
  lpc.SynchroniseAndUnlock();
  lpc.Rom().Reset();
  // After a reset the ROM is autobauding, so a command gets nothing back.
  EXPECT_EQ(lpc.Command("J"), "");  // autobauding again
  lpc.Synchronise();
  // Result 15 shows the reset cleared the earlier unlock.
  EXPECT_EQ(lpc.Command("G 0 T"), Answer("G 0 T", 15));  // the unlock went with the reset
  // The fourth transcript line records the reset and its CRP setting.
  EXPECT_EQ(lpc.Log().Lines()[3], "reset crp=none");
}

TEST(LpcHandshake, CrystalMustBeANumberExceptOnLpc8xx) {
  SimulatedLpc lpc("LPC1768");
  lpc.Send("?");
  lpc.Send("Synchronized\r\n");
  // A non-numeric crystal value is echoed without OK. The following '?' being answered shows the
  // ROM went back to autobaud.
  EXPECT_EQ(lpc.Send("12MHz\r\n"), "12MHz\r\n");
  EXPECT_EQ(lpc.Send("?"), "Synchronized\r\n");

  SimulatedLpc lpc8("LPC812M101FDH16");
  lpc8.Send("?");
  lpc8.Send("Synchronized\r\n");
  // The LPC8xx part accepts any crystal line with OK.
  EXPECT_EQ(lpc8.Send("anything\r\n"), "anything\r\nOK\r\n");
}

struct CommandCase {
  const char* name;
  const char* part;
  // The replies to these commands are discarded, so a row can set up state such as an unlock or a
  // prepare.
  std::vector<std::string> before;  // commands sent first, answers unchecked
  std::string command;
  std::string answer;  // after the echo
};

// A parameterised fixture with no state of its own; each row runs against the table entry from
// `GetParam`.
class LpcCommands : public ::testing::TestWithParam<CommandCase> {};

// Each row gets a fresh ROM that is synchronised but not unlocked, unless its `before` list
// unlocks it.
TEST_P(LpcCommands, AnswerLikeTheBootRom) {
  const CommandCase& c = GetParam();
  SimulatedLpc lpc(c.part);
  lpc.Synchronise();
  for (const std::string& line : c.before) lpc.Command(line);
  // Only the text after the echo and its CR LF is listed in a row.
  EXPECT_EQ(lpc.Command(c.command), c.command + "\r\n" + c.answer);
}

// The buffer address as a decimal command argument, 268435968.
const std::string kRam = std::to_string(kRamBuffer);

// Rows are named by their `name` field, which gtest needs to be unique identifiers. In
// EraseReprotects, erasing sector 0 also drops the preparation of sector 1, so the next erase
// answers 9.
INSTANTIATE_TEST_SUITE_P(
    Table, LpcCommands,
    ::testing::Values(
        CommandCase{"UnlockWithCode", "LPC1768", {}, "U 23130", "0\r\n"},
        CommandCase{"UnlockWrongCode", "LPC1768", {}, "U 1234", "16\r\n"},
        CommandCase{"UnlockWithoutCode", "LPC1768", {}, "U", "12\r\n"},
        CommandCase{"UnknownCommand", "LPC1768", {}, "X 1", "1\r\n"},
        CommandCase{"LongCommandWord", "LPC1768", {}, "UNLOCK 23130", "1\r\n"},
        CommandCase{"NotANumber", "LPC1768", {}, "P 0 x", "12\r\n"},
        CommandCase{"BootCodeVersion", "LPC1768", {}, "K", "0\r\n1\r\n4\r\n"},
        CommandCase{"PartIdTwoWords", "LPC4313", {}, "J", "0\r\n2685127487\r\n68\r\n"},
        CommandCase{"PrepareOutOfRange", "LPC1768", {}, "P 0 30", "7\r\n"},
        CommandCase{"PrepareReversed", "LPC1768", {}, "P 5 4", "7\r\n"},
        CommandCase{"PrepareNeedsBankOnLpc43xx", "LPC4313", {}, "P 0 0", "12\r\n"},
        CommandCase{"PrepareBankA", "LPC4313", {}, "P 0 10 0", "0\r\n"},
        CommandCase{"PrepareBankB", "LPC4313", {}, "P 0 10 1", "0\r\n"},
        CommandCase{"PrepareNoBankC", "LPC4313", {}, "P 0 0 2", "7\r\n"},
        CommandCase{"PrepareNoBankBOnSingleBankPart", "LPC4312", {}, "P 0 0 1", "7\r\n"},
        CommandCase{"PrepareBankOnSingleBankFamily", "LPC1768", {}, "P 0 0 0", "12\r\n"},
        CommandCase{"EraseLocked", "LPC1768", {"P 0 0"}, "E 0 0", "15\r\n"},
        CommandCase{"EraseNotPrepared", "LPC1768", {"U 23130"}, "E 0 0", "9\r\n"},
        CommandCase{"Erase", "LPC1768", {"U 23130", "P 0 1"}, "E 0 1", "0\r\n"},
        CommandCase{"EraseReprotects", "LPC1768", {"U 23130", "P 0 1", "E 0 0"}, "E 1 1",
                    "9\r\n"},
        CommandCase{"BlankCheckErased", "LPC1768", {}, "I 0 29", "0\r\n"},
        // The remapped boot vectors: first word, the ROM stack below the top of RAM.
        CommandCase{"BlankCheckSectorZeroOnArm7", "LPC2148", {}, "I 0 0", "8\r\n0\r\n1073774560\r\n"},
        CommandCase{"WriteMisaligned", "LPC1768", {}, "W " + std::to_string(kRamBuffer + 1) + " 4",
                    "13\r\n"},
        CommandCase{"WriteOddCount", "LPC1768", {}, "W " + kRam + " 6", "6\r\n"},
        CommandCase{"WriteOutsideRam", "LPC1768", {}, "W 0 4", "14\r\n"},
        CommandCase{"WritePastRamEnd", "LPC1768", {}, "W 268468224 4", "14\r\n"},
        CommandCase{"CopyLocked", "LPC1768", {"P 0 0"}, "C 0 " + kRam + " 256", "15\r\n"},
        CommandCase{"CopyNotPrepared", "LPC1768", {"U 23130"}, "C 0 " + kRam + " 256", "9\r\n"},
        CommandCase{"CopyMisalignedFlash", "LPC1768", {"U 23130", "P 0 0"},
                    "C 128 " + kRam + " 256", "3\r\n"},
        CommandCase{"CopyMisalignedRam", "LPC1768", {"U 23130", "P 0 0"},
                    "C 0 " + std::to_string(kRamBuffer + 2) + " 256", "2\r\n"},
        CommandCase{"CopyBadCount", "LPC1768", {"U 23130", "P 0 0"}, "C 0 " + kRam + " 2048",
                    "6\r\n"},
        CommandCase{"CopyFromFlash", "LPC1768", {"U 23130", "P 0 0"}, "C 0 4096 256", "4\r\n"},
        CommandCase{"CopyBeyondFlash", "LPC1768", {"U 23130", "P 29 29"},
                    "C 524288 " + kRam + " 256", "5\r\n"},
        CommandCase{"CopyIntoUnpreparedNeighbour", "LPC1768", {"U 23130", "P 0 0"},
                    "C 3840 " + kRam + " 512", "9\r\n"},
        CommandCase{"CompareOddCount", "LPC1768", {}, "M 64 " + kRam + " 6", "6\r\n"},
        CommandCase{"CompareUnmapped", "LPC1768", {}, "M 64 805306368 4", "14\r\n"},
        CommandCase{"GoLocked", "LPC1768", {}, "G 0 T", "15\r\n"},
        CommandCase{"GoArmOnCortexM", "LPC1768", {"U 23130"}, "G 0 A", "12\r\n"},
        CommandCase{"GoArmOnArm7", "LPC2148", {"U 23130"}, "G 0 A", "0\r\n"},
        CommandCase{"GoOddThumb", "LPC1768", {"U 23130"}, "G 1 T", "13\r\n"},
        CommandCase{"GoUnmapped", "LPC1768", {"U 23130"}, "G 805306368 T", "14\r\n"},
        CommandCase{"BootBankOnSingleBankFamily", "LPC1768", {}, "S 0", "1\r\n"},
        CommandCase{"BootBank", "LPC4337", {}, "S 1", "0\r\n"},
        CommandCase{"BaudRate", "LPC1768", {}, "B 57600 1", "0\r\n"},
        CommandCase{"BaudRateUnknown", "LPC1768", {}, "B 12345 1", "17\r\n"},
        CommandCase{"StopBits", "LPC1768", {}, "B 57600 3", "18\r\n"},
        CommandCase{"FlashlessPartHasNoPrepare", "LPC4330", {}, "P 0 0 0", "1\r\n"},
        // Word i of the serial number: ID * 2654435761 + i * 40503 + 1 (mod 2^32).
        CommandCase{"SerialNumber", "LPC1768", {}, "N",
                    "0\r\n1687073800\r\n1687114303\r\n1687154806\r\n1687195309\r\n"},
        CommandCase{"SerialNumberOnLpc214x", "LPC2148", {}, "N",
                    "0\r\n3617449366\r\n3617489869\r\n3617530372\r\n3617570875\r\n"},
        CommandCase{"NoSerialNumberOnLpc23xx", "LPC2368", {}, "N", "1\r\n"},
        CommandCase{"NoSerialNumberOnLpc2129", "LPC2129", {}, "N", "1\r\n"}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return row.param.name; });

TEST(LpcCommandLines, ExtraLineEndsAndEchoOff) {
  SimulatedLpc lpc("LPC1768");
  lpc.Synchronise();
  // Empty CR LF lines are skipped, and a bare LF ends a line just as CR LF does.
  EXPECT_EQ(lpc.Send("\r\n\r\nJ\n"), Answer("J", 0, "637615927\r\n"));
  // "A 0" turns echo off. Its own line is still echoed, but the next J comes back without the
  // echo.
  EXPECT_EQ(lpc.Command("A 0"), Answer("A 0", 0));
  EXPECT_EQ(lpc.Command("J"), "0\r\n637615927\r\n");
}

TEST(LpcCommandLines, EscapeDropsAHalfTypedLine) {
  SimulatedLpc lpc("LPC1768");
  lpc.Synchronise();
  // The typed characters were echoed as they came; only the command dies.
  EXPECT_EQ(lpc.Send("U 231\x1bJ\r\n"), "U 231" + Answer("J", 0, "637615927\r\n"));
}

TEST(LpcCommandLines, EchoGoesOutAsEachCharacterArrives) {
  SimulatedLpc lpc("LPC1768");
  lpc.Synchronise();
  EXPECT_EQ(lpc.Send("J"), "J");
  // The CR alone completes the line: the ROM echoes CR LF and answers at once.
  EXPECT_EQ(lpc.Send("\r"), "\r\n0\r\n637615927\r\n");
  // The LF that follows a CR is swallowed, with no echo and no second answer.
  EXPECT_EQ(lpc.Send("\n"), "");

  // Where the host hears its own bytes, the ROM holds the echo for the line end.
  SimulatedLpc one_wire("LPC1768");
  // With this timing the ROM sends nothing until the line end, then the whole echo followed by the
  // answer.
  one_wire.Rom().SetEchoTiming(EchoTiming::kAtLineEnd);
  one_wire.Synchronise();
  EXPECT_EQ(one_wire.Send("J"), "");
  EXPECT_EQ(one_wire.Send("\r\n"), Answer("J", 0, "637615927\r\n"));
}

TEST(LpcCommandLines, OverlongLinesAndBinaryAreRefused) {
  SimulatedLpc lpc("LPC1768");
  lpc.Synchronise();
  // Only the tail is checked, since the echo of a 500-character line is not part of the rule.
  // Result 1 refuses the line.
  const std::string answer = lpc.Command(std::string(500, 'W'));
  EXPECT_TRUE(answer.ends_with("\r\n1\r\n")) << answer;
  // A command word with non-ASCII bytes answers 1. A NUL in the argument answers 12, as does a
  // number that does not fit in 32 bits.
  EXPECT_EQ(lpc.Command(std::string("U\x80\xff 1")), Answer(std::string("U\x80\xff 1"), 1));
  EXPECT_EQ(lpc.Command(std::string("U \0", 3)), Answer(std::string("U \0", 3), 12));
  EXPECT_EQ(lpc.Command("P 99999999999 1"), Answer("P 99999999999 1", 12));
  // Still answering.
  EXPECT_EQ(lpc.Command("U 23130"), Answer("U 23130", 0));
}

TEST(LpcCommandLines, InjectedResultCodes) {
  FaultPlan faults;
  // With these two entries every U fails with 16, while only the second P fails with 11; the U and
  // P calls below show this.
  faults.failures.push_back({'U', 16, 0});
  faults.failures.push_back({'P', 11, 2});
  SimulatedLpc lpc("LPC1768", faults);
  lpc.Synchronise();
  EXPECT_EQ(lpc.Command("U 23130"), Answer("U 23130", 16));
  EXPECT_EQ(lpc.Command("U 23130"), Answer("U 23130", 16));
  EXPECT_EQ(lpc.Command("P 0 0"), Answer("P 0 0", 0));
  EXPECT_EQ(lpc.Command("P 0 0"), Answer("P 0 0", 11));
  EXPECT_EQ(lpc.Command("P 0 0"), Answer("P 0 0", 0));
}

// The download sequence of the manuals: prepare, erase, write to RAM, prepare,
// copy, compare; go at the end.
TEST(LpcFlash, ProgramsCopiesComparesAndStarts) {
  SimulatedLpc lpc("LPC1768");
  lpc.SynchroniseAndUnlock();
  const std::vector<std::uint8_t> image = ValidImage(1024);
  EXPECT_EQ(lpc.Command("P 0 0"), Answer("P 0 0", 0));
  EXPECT_EQ(lpc.Command("E 0 0"), Answer("E 0 0", 0));
  lpc.WriteRam(kRamBuffer, image);
  EXPECT_EQ(lpc.Command("P 0 0"), Answer("P 0 0", 0));
  EXPECT_EQ(lpc.Command("C 0 " + kRam + " 1024"), Answer("C 0 " + kRam + " 1024", 0));
  // Every copied byte must match the image.
  for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(lpc.FlashByte(i), image[i]) << i;
  // The first byte past the 1024 copied still reads as erased.
  EXPECT_EQ(lpc.FlashByte(1024), 0xFF);

  // The boot ROM sits over the first 512 bytes in ISP mode.
  EXPECT_EQ(lpc.Command("M 0 " + kRam + " 1024"), Answer("M 0 " + kRam + " 1024", 10, "0\r\n"));
  const std::string above = "M 512 " + std::to_string(kRamBuffer + 512) + " 512";
  EXPECT_EQ(lpc.Command(above), Answer(above, 0));

  // `ValidImage` made the vector words sum to 0, so the ROM reports valid user code.
  EXPECT_TRUE(lpc.Rom().UserCodeValid());
  EXPECT_EQ(lpc.Command("G 0 T"), Answer("G 0 T", 0));
  // After a successful G, the ROM stops answering commands.
  EXPECT_EQ(lpc.Command("J"), "");  // the user code runs now
  EXPECT_EQ(lpc.Log().Lines().back(), "go 0x00000000 T valid=1");
  // `EndSession` returns summary lines, and the third one reports whether the user code was valid.
  const std::vector<std::string> summary = lpc.Rom().EndSession();
  ASSERT_GE(summary.size(), 3u);
  EXPECT_NE(summary[2].find("user code valid"), std::string::npos);
}

// Programming without an erase can only clear bits, so the second copy leaves 0xF0 AND 0x3C = 0x30
// in flash.
TEST(LpcFlash, ProgrammingWithoutEraseLeavesTheAnd) {
  SimulatedLpc lpc("LPC1768");
  lpc.SynchroniseAndUnlock();
  lpc.WriteRam(kRamBuffer, std::vector<std::uint8_t>(256, 0xF0));
  lpc.Command("P 1 1");
  ASSERT_EQ(lpc.Command("C 4096 " + kRam + " 256"), Answer("C 4096 " + kRam + " 256", 0));
  lpc.WriteRam(kRamBuffer, std::vector<std::uint8_t>(256, 0x3C));
  lpc.Command("P 1 1");
  ASSERT_EQ(lpc.Command("C 4096 " + kRam + " 256"), Answer("C 4096 " + kRam + " 256", 0));
  EXPECT_EQ(lpc.FlashByte(4096), 0x30);
  const std::string compare = "M 4096 " + kRam + " 256";
  // RAM now holds 0x3C while flash holds 0x30, so the compare fails with 10 at offset 0.
  EXPECT_EQ(lpc.Command(compare), Answer(compare, 10, "0\r\n"));
  const std::string blank = "I 1 1";
  // The blank check fails with 8 at offset 0, reporting the word 0x30303030, which is 808464432.
  EXPECT_EQ(lpc.Command(blank), Answer(blank, 8, "0\r\n808464432\r\n"));
}

TEST(LpcFlash, InvalidVectorChecksumIsReportedAtGo) {
  SimulatedLpc lpc("LPC1768");
  lpc.SynchroniseAndUnlock();
  std::vector<std::uint8_t> image = ValidImage(256);
  // Flipping one bit of the checksum word breaks the zero sum.
  image[0x1C] ^= 1;
  lpc.WriteRam(kRamBuffer, image);
  lpc.Command("P 0 0");
  lpc.Command("E 0 0");
  lpc.Command("P 0 0");
  lpc.Command("C 0 " + kRam + " 256");
  // G still answers 0 with a bad checksum; only the transcript's valid=0 records it. The address
  // 448 is 0x1C0.
  EXPECT_EQ(lpc.Command("G 448 T"), Answer("G 448 T", 0));
  EXPECT_EQ(lpc.Log().Lines().back(), "go 0x000001C0 T valid=0");
}

TEST(LpcFlash, Arm7ChecksumSlotAndBootVectors) {
  SimulatedLpc lpc("LPC2148");
  lpc.SynchroniseAndUnlock();
  const std::uint32_t ram = 0x40000200;
  // On ARM7 the checksum word sits at 0x14, and RAM for the buffer starts at 0x40000200.
  lpc.WriteRam(ram, ValidImage(256, 0x14));
  lpc.Command("P 0 0");
  lpc.Command("E 0 0");
  lpc.Command("P 0 0");
  const std::string copy = "C 0 " + std::to_string(ram) + " 256";
  ASSERT_EQ(lpc.Command(copy), Answer(copy, 0));
  EXPECT_TRUE(lpc.Rom().UserCodeValid());
  // Only the first 64 bytes are the boot ROM's on ARM7.
  const std::string low = "M 0 " + std::to_string(ram) + " 64";
  EXPECT_EQ(lpc.Command(low), Answer(low, 10, "0\r\n"));
  const std::string high = "M 64 " + std::to_string(ram + 64) + " 192";
  EXPECT_EQ(lpc.Command(high), Answer(high, 0));
  // ARM-mode starts are accepted here, unlike on Cortex-M, where the table shows 12.
  EXPECT_EQ(lpc.Command("G 0 A"), Answer("G 0 A", 0));
  EXPECT_EQ(lpc.Log().Lines().back(), "go 0x00000000 A valid=1");
}

TEST(LpcFlash, TwoBankPartsProgramBankA) {
  SimulatedLpc lpc("LPC4337");
  lpc.SynchroniseAndUnlock();
  lpc.WriteRam(kRamBuffer, ValidImage(512));
  // On two-bank parts, prepare and erase take a third argument naming the bank; 0 is bank A.
  lpc.Command("P 0 0 0");
  lpc.Command("E 0 0 0");
  lpc.Command("P 0 0 0");
  const std::string copy = "C 436207616 " + kRam + " 512";  // 0x1A000000
  ASSERT_EQ(lpc.Command(copy), Answer(copy, 0));
  const std::string compare = "M 436207616 " + kRam + " 512";
  EXPECT_EQ(lpc.Command(compare), Answer(compare, 0));
  // S 0 selects bank A as the boot bank before starting from its base address.
  EXPECT_EQ(lpc.Command("S 0"), Answer("S 0", 0));
  EXPECT_EQ(lpc.Command("G 436207616 T"), Answer("G 436207616 T", 0));
  EXPECT_EQ(lpc.Log().Lines().back(), "go 0x1A000000 T valid=1");
  // Bank B follows bank A in the flash file.
  EXPECT_EQ(lpc.Rom().FlashContents().size(), 1024u * 1024u);
}

TEST(LpcDataPhase, WrongChecksumAsksForTheLinesAgain) {
  SimulatedLpc lpc("LPC1768");
  lpc.SynchroniseAndUnlock();
  const std::vector<std::uint8_t> data(45, 0x11);
  const std::string line = EncodeUuLine(data);
  // 48 bytes take one full 45-byte line and one 3-byte line under a single checksum.
  const std::string command = "W " + kRam + " 48";
  ASSERT_EQ(lpc.Command(command), Answer(command, 0));
  EXPECT_EQ(lpc.Send(line + "\r\n"), line + "\r\n");
  const std::uint8_t tail[] = {1, 2, 3};
  const std::string last = EncodeUuLine(tail);
  EXPECT_EQ(lpc.Send(last + "\r\n"), last + "\r\n");
  // A checksum of 1 does not match, so the ROM asks for the same two lines again.
  EXPECT_EQ(lpc.Command("1"), "1\r\nRESEND\r\n");
  lpc.Send(line + "\r\n");
  lpc.Send(last + "\r\n");
  EXPECT_EQ(lpc.Command("771"), "771\r\nOK\r\n");  // 45 * 17 + 6
  EXPECT_EQ(lpc.Command("J"), Answer("J", 0, "637615927\r\n"));
  // Offset 46 holds the second byte of the 3-byte tail, showing the resent lines were stored.
  EXPECT_EQ(lpc.Rom().Memory().ReadRam(kRamBuffer + 46), 2);
}

TEST(LpcDataPhase, FaultsOnEchoAndChecksums) {
  FaultPlan faults;
  // `corrupt_echo = 2` garbles the echo of the second data line. `resend_first = 1` answers RESEND
  // to the first checksum even though 0 is the correct sum for zero bytes.
  faults.corrupt_echo = 2;
  faults.resend_first = 1;
  SimulatedLpc lpc("LPC1768", faults);
  lpc.SynchroniseAndUnlock();
  const std::vector<std::uint8_t> data(45, 0);
  const std::string line = EncodeUuLine(data);
  const std::string command = "W " + kRam + " 180";
  lpc.Command(command);
  EXPECT_EQ(lpc.Send(line + "\r\n"), line + "\r\n");
  EXPECT_NE(lpc.Send(line + "\r\n"), line + "\r\n");
  // Both remaining lines of the four-line, 180-byte group go in one Send.
  lpc.Send(line + "\r\n" + line + "\r\n");
  EXPECT_EQ(lpc.Command("0"), "0\r\nRESEND\r\n");
  // On the resend every echo is correct, so the echo fault struck once.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lpc.Send(line + "\r\n"), line + "\r\n");
  EXPECT_EQ(lpc.Command("0"), "0\r\nOK\r\n");
}

TEST(LpcDataPhase, StatisticsCountEveryLineAndChecksumTaken) {
  FaultPlan faults;
  faults.resend_first = 1;
  SimulatedLpc lpc("LPC1768", faults);
  lpc.SynchroniseAndUnlock();
  const std::string line = EncodeUuLine(std::vector<std::uint8_t>(45, 1)) + "\r\n";
  lpc.Command("W " + kRam + " 180");
  // Four 45-byte lines of value 1 sum to 180, so the checksum is right; only the fault plan forces
  // the RESEND.
  lpc.Send(line + line + line + line);
  EXPECT_EQ(lpc.Command("180"), "180\r\nRESEND\r\n");
  lpc.Send(line + line + line + line);
  EXPECT_EQ(lpc.Command("180"), "180\r\nOK\r\n");
  const LpcRomStatistics& statistics = lpc.Rom().Statistics();
  EXPECT_EQ(statistics.writes, 1u);
  // Resent lines count again: 4 + 4 data lines, 2 checksum lines, 1 resend, all within a single
  // write.
  EXPECT_EQ(statistics.data_lines, 8u);
  EXPECT_EQ(statistics.checksum_lines, 2u);
  EXPECT_EQ(statistics.resends, 1u);
  EXPECT_EQ(lpc.Log().Lines().back(), "data 0x10000200 180 lines=8 checksums=2 resends=1");
}

TEST(LpcDataPhase, EscapeAbortsTheWrite) {
  SimulatedLpc lpc("LPC1768");
  lpc.SynchroniseAndUnlock();
  const std::string command = "W " + kRam + " 900";
  lpc.Command(command);
  lpc.Send(EncodeUuLine(std::vector<std::uint8_t>(45, 1)) + "\r\n");
  // Escape in the data phase abandons the 900-byte write. The next line is then taken as a
  // command.
  lpc.Send("\x1b");
  EXPECT_EQ(lpc.Command("J"), Answer("J", 0, "637615927\r\n"));
}

TEST(LpcDataPhase, Lpc8xxTakesRawBytesEchoedOneForOne) {
  SimulatedLpc lpc("LPC812M101FDH16");
  lpc.SynchroniseAndUnlock();
  const std::string command = "W 268436080 8";  // 0x10000270
  EXPECT_EQ(lpc.Command(command), Answer(command, 0));
  // On this part the data is raw. Control characters, CR LF, escape and '?' are stored as data and
  // echoed byte for byte, not parsed.
  const std::string data("\x11\x13\r\n\x1b\x00\xff?", 8);
  EXPECT_EQ(lpc.Send(data), data);
  // Command handling resumes once the eighth byte arrives. J on this part reports its own
  // identification.
  EXPECT_EQ(lpc.Command("J"), Answer("J", 0, "33056\r\n"));
  // The escape at data offset 4 was stored as 0x1B.
  EXPECT_EQ(lpc.Rom().Memory().ReadRam(0x10000270 + 4), 0x1B);
}

TEST(LpcDataPhase, ReadMemoryInUuGroups) {
  SimulatedLpc lpc("LPC1768");
  lpc.Synchronise();
  std::vector<std::uint8_t> data(940);
  std::iota(data.begin(), data.end(), 0);
  lpc.WriteRam(kRamBuffer, data);
  const std::string command = "R " + kRam + " 940";
  const std::string first = lpc.Command(command);
  // 940 bytes come as one block of 20 lines (900 bytes) plus a checksum. The last 40 bytes are
  // sent only after the host answers OK.
  ASSERT_TRUE(first.starts_with(Answer(command, 0))) << first;
  // 20 lines and a checksum, then after OK the last 40 bytes.
  std::string lines = first.substr(Answer(command, 0).size());
  const std::string second = lpc.Command("OK");
  lines += second;
  std::vector<std::uint8_t> back;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find("\r\n", at);
    const std::string line = lines.substr(at, end - at);
    // Skips past the CR LF to the start of the next line.
    at = end + 2;
    // The data lines here carry 45 or 40 bytes, whose UU length characters are letters, so a
    // leading digit marks a checksum line.
    if (line[0] >= '0' && line[0] <= '9') continue;  // a checksum line
    UuLine decoded = DecodeUuLine(line);
    back.insert(back.end(), decoded.bytes.begin(), decoded.bytes.end());
  }
  EXPECT_EQ(back, data);
  // After the final block the OK is taken without reply.
  EXPECT_EQ(lpc.Command("OK"), "");  // nothing more
  EXPECT_EQ(lpc.Command("J"), Answer("J", 0, "637615927\r\n"));
}

TEST(LpcDataPhase, CorruptReadSendsOneWrongChecksumAndTheBlockAgain) {
  FaultPlan faults;
  faults.corrupt_read = 2;
  SimulatedLpc lpc("LPC1768", faults);
  lpc.Synchronise();
  const std::string command = "R 4096 1800";
  // 1800 bytes make two blocks of 900, and `corrupt_read = 2` spoils only the second block's
  // checksum.
  const std::string first = lpc.Command(command);  // block 1, right
  const std::string second = lpc.Command("OK");    // block 2, wrong sum
  const std::string again = lpc.Command("RESEND"); // block 2 again, right
  auto sum_line = [](const std::string& block) {
    // Searching from three characters before the end skips the final CR LF. The substring then
    // lies between the last two line ends, which is the checksum line.
    const std::size_t end = block.rfind("\r\n", block.size() - 3);
    return block.substr(end + 2, block.size() - end - 4);
  };
  ASSERT_EQ(second.size(), again.size());
  // Dropping the last 20 characters removes the differing checksum line, so the data lines of both
  // sends must match.
  EXPECT_EQ(second.substr(0, second.size() - 20), again.substr(0, again.size() - 20));
  // The corrupted sum is exactly one more than the correct one.
  EXPECT_EQ(std::stoull(sum_line(second)), std::stoull(sum_line(again)) + 1);
  EXPECT_EQ(lpc.Command("OK"), "");
  EXPECT_NE(std::find(lpc.Log().Lines().begin(), lpc.Log().Lines().end(),
                      "fault wrong checksum on read block 2"),
            lpc.Log().Lines().end());
  // The read is logged last, after the fault line.
  EXPECT_EQ(lpc.Log().Lines().back(), "read 0x00001000 1800");
}

TEST(LpcRules, EccWordsProgrammedTwiceAreAViolation) {
  SimulatedLpc lpc("LPC1114/102");
  lpc.SynchroniseAndUnlock();
  lpc.WriteRam(0x10000400, std::vector<std::uint8_t>(256, 0xAA));
  lpc.Command("P 1 1");
  // 268436480 is the RAM address 0x10000400 that was just written. Copying the same 256 bytes
  // again to the same words logs one violation.
  lpc.Command("C 4096 268436480 256");
  lpc.Command("P 1 1");
  lpc.Command("C 4096 268436480 256");  // ECC words programmed twice
  std::size_t violations = 0;
  for (const std::string& line : lpc.Log().Lines()) violations += line.starts_with("violation");
  EXPECT_EQ(violations, 1u);
}

TEST(LpcRules, CodeReadProtection) {
  SimulatedLpc lpc("LPC1768", {}, Crp::kCrp1);
  lpc.SynchroniseAndUnlock();
  // With this CRP level, read, compare, go and a copy into sector 0 all answer 19 even after
  // unlock.
  EXPECT_EQ(lpc.Command("R 0 4"), Answer("R 0 4", 19));
  EXPECT_EQ(lpc.Command("M 4096 " + kRam + " 4"), Answer("M 4096 " + kRam + " 4", 19));
  EXPECT_EQ(lpc.Command("G 0 T"), Answer("G 0 T", 19));
  lpc.Command("P 0 0");
  EXPECT_EQ(lpc.Command("C 0 " + kRam + " 256"), Answer("C 0 " + kRam + " 256", 19));
}

TEST(LpcRules, CrpWordInFlashTakesEffectAtTheNextReset) {
  SimulatedLpc lpc("LPC1768");
  lpc.SynchroniseAndUnlock();
  std::vector<std::uint8_t> image = ValidImage(1024);
  image[0x2FC] = 0x78;
  image[0x2FD] = 0x56;
  image[0x2FE] = 0x34;
  image[0x2FF] = 0x12;
  lpc.WriteRam(kRamBuffer, image);
  lpc.Command("P 0 0");
  lpc.Command("E 0 0");
  lpc.Command("P 0 0");
  lpc.Command("C 0 " + kRam + " 1024");
  EXPECT_TRUE(lpc.Command("R 4096 4").starts_with(Answer("R 4096 4", 0)));
  // OK acknowledges the read block and returns the ROM to commands.
  lpc.Command("OK");
  // A new session reads flash again, and now the read answers 19.
  lpc.Rom().EndSession();
  lpc.Rom().BeginSession();
  lpc.Synchronise();
  EXPECT_EQ(lpc.Command("R 4096 4"), Answer("R 4096 4", 19));
}

TEST(LpcRobustness, RandomBytesNeverStopTheRom) {
  // The seed comes from the test support, and the trace tells how to replay a failing run.
  SCOPED_TRACE(korvane::testing::ReplayHint());
  std::mt19937_64 random(korvane::testing::TestSeed());
  for (const char* part : {"LPC1768", "LPC812M101FDH16", "LPC4337", "LPC2148"}) {
    SCOPED_TRACE(part);
    SimulatedLpc lpc(part);
    for (int round = 0; round < 200; ++round) {
      std::string noise(static_cast<std::size_t>(random() % 300), '\0');
      for (char& c : noise) c = static_cast<char>(random());
      // Every third round appends a full handshake, unlock and W command, so later noise may land
      // in a data phase as well as the command parser.
      if (round % 3 == 0) noise += "?Synchronized\r\n12000\r\nU 23130\r\nW 268436080 8\r\n";
      lpc.Send(noise);
    }
    // Whatever state the noise left, ESC and a fresh session recover it.
    lpc.Rom().EndSession();
    lpc.Rom().BeginSession();
    lpc.Synchronise();
  }
}

}  // namespace
}  // namespace korvane::sim
