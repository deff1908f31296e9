// What the boot ROM refuses by the manuals (the command sets of flashless
// parts, the boot bank, "G" off a word, copy sizes and boundaries, writes
// under CRP1 below the family's floor, data into the ROM's own RAM), and the
// answers korvane-sim can give where the manuals are silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/lpc_boot_rom.h"
#include "sim/part_catalog.h"
#include "sim/tests/recording_sink.h"
#include "sim/uu_codec.h"

namespace korvane::sim {
namespace {

class Rom {
 public:
  explicit Rom(const char* part, std::optional<Crp> crp = std::nullopt,
               UndocumentedBehaviour behaviour = {})
      : uu_(TraitsOf(FindLpcPart(part)->family).uu_encoded),
        rom_(*FindLpcPart(part), faults_, transcript_, sink_, crp) {
    rom_.SetUndocumentedBehaviour(behaviour);
    rom_.BeginSession();
    Send("?");
    Send("Synchronized\r\n");
    Send("12000\r\n");
    Send("U 23130\r\n");
  }
  std::string Send(std::string_view bytes) {
    rom_.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return sink_.Take();
  }
  // The result code of one command line; empty when nothing came.
  std::string Result(const std::string& line) {
    const std::string answer = Send(line + "\r\n");
    if (answer.size() <= line.size() + 2) return {};
    const std::string rest = answer.substr(line.size() + 2);
    return rest.substr(0, rest.find('\r'));
  }
  // "W" and its data (UU lines with their sums, or raw bytes on LPC8xx); the
  // ROM's answers to the data.
  std::string Write(std::uint32_t address, std::size_t count, std::uint8_t value = 0x5A) {
    EXPECT_EQ(Result("W " + std::to_string(address) + " " + std::to_string(count)), "0");
    const std::vector<std::uint8_t> data(count, value);
    if (!uu_) {
      return Send(std::string(data.begin(), data.end()));
    }
    std::string answers;
    std::size_t lines = 0;
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < count; at += 45) {
      const std::size_t n = std::min<std::size_t>(45, count - at);
      answers += Send(EncodeUuLine(std::span(data.data() + at, n)) + "\r\n");
      sum += std::uint64_t{value} * n;
      if (++lines == 20 || at + n == count) {
        answers += Send(std::to_string(sum) + "\r\n");
        lines = 0;
        sum = 0;
      }
    }
    return answers;
  }
  LpcBootRom& Model() { return rom_; }
  const Transcript& Log() const { return transcript_; }

 private:
  bool uu_;
  FaultPlan faults_;
  Transcript transcript_;
  RecordingSink sink_;
  LpcBootRom rom_;
};

constexpr std::string_view kAllCommands = "UABKJNPEIWRCMSG";

// UM10503 Table 34 (flashless LPC18xx/43xx), UM10237 Table 631 (flashless
// LPC24xx): anything outside the list is INVALID_COMMAND.
TEST(LpcStrictRules, FlashlessPartsKnowOnlyTheirCommands) {
  struct Case {
    const char* part;
    std::string_view commands;
  } const cases[] = {
      {"LPC4330", "UBAWRGJKN"}, {"LPC1850", "UBAWRGJKN"}, {"LPC4310", "UBAWRGJKN"},
      {"LPC2460", "UBAWRGJKM"}, {"LPC2470", "UBAWRGJKM"},
  };
  for (const Case& c : cases) {
    for (const char letter : kAllCommands) {
      SCOPED_TRACE(std::string(c.part) + " " + letter);
      Rom rom(c.part);
      const std::string code = rom.Result(std::string(1, letter) + " 1 2 3");
      const bool known = c.commands.find(letter) != std::string_view::npos;
      EXPECT_EQ(code == "1", !known) << code;
    }
  }
}

// "S bank" sets the persistent boot bank of a two-bank part (UM10503
// §46.7.15): refused under CRP1 to CRP3; a part with bank A only has no
// bank to set; the families without banks lack the command.
TEST(LpcStrictRules, BootBankOnlyOnTwoBankPartsWithoutProtection) {
  struct Case {
    const char* part;
    std::optional<Crp> crp;
    const char* command;
    const char* result;
  } const cases[] = {
      // clang-format off
      {"LPC4337", std::nullopt, "S 1", "0"},
      {"LPC4337", std::nullopt, "S 0", "0"},
      {"LPC4337", std::nullopt, "S 2", "12"},
      {"LPC1857", Crp::kCrp1, "S 0", "19"},
      {"LPC4337", Crp::kCrp2, "S 0", "19"},
      {"LPC4337", Crp::kCrp3, "S 1", "19"},
      {"LPC1812", std::nullopt, "S 0", "12"},  // 512 KiB: bank A only
      {"LPC4312", std::nullopt, "S 0", "12"},
      {"LPC4330", std::nullopt, "S 0", "1"},   // flashless
      {"LPC1768", std::nullopt, "S 0", "1"},
      {"LPC2148", std::nullopt, "S 0", "1"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.command);
    Rom rom(c.part, c.crp);
    EXPECT_EQ(rom.Result(c.command), c.result);
  }
}

// "G" takes an address on a word boundary in either mode (UM10237 Table
// 637, UM10360): a Thumb entry at a half-word is ADDR_ERROR.
TEST(LpcStrictRules, GoOnlyToAWordBoundary) {
  struct Case {
    const char* part;
    const char* command;
    const char* result;
  } const cases[] = {
      {"LPC1768", "G 2 T", "13"},         {"LPC1768", "G 268436738 T", "13"},
      {"LPC1768", "G 268436736 T", "0"},  {"LPC812M101FDH20", "G 268437762 T", "13"},
      {"LPC2148", "G 2 T", "13"},         {"LPC2148", "G 2 A", "13"},
      {"LPC2148", "G 1073742336 T", "0"}, {"LPC4337", "G 436207618 T", "13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.command);
    Rom rom(c.part);
    EXPECT_EQ(rom.Result(c.command), c.result);
  }
}

// "C flash ram count" per family: the counts the manuals list and the
// flash boundary; COUNT_ERROR and DST_ADDR_ERROR otherwise.
TEST(LpcStrictRules, CopySizesAndBoundariesPerFamily) {
  struct Case {
    const char* part;
    const char* prepare;
    std::uint32_t ram;
    std::uint32_t flash;
    std::uint32_t count;
    const char* result;
  } const cases[] = {
      // UM10360 / UM10398 / UM10375: 256, 512, 1024, 4096 to 256 bytes.
      {"LPC1768", "P 1 1", 0x10000200, 0x1000, 4096, "0"},
      {"LPC1768", "P 1 1", 0x10000200, 0x1000, 2048, "6"},
      {"LPC1768", "P 1 1", 0x10000200, 0x1000, 8192, "6"},
      {"LPC1768", "P 1 1", 0x10000200, 0x1080, 256, "3"},
      {"LPC1114/302", "P 1 1", 0x10000300, 0x1000, 1024, "0"},
      {"LPC1114/302", "P 1 1", 0x10000300, 0x1000, 128, "6"},
      {"LPC1224/101", "P 1 1", 0x10000300, 0x1000, 2048, "6"},
      {"LPC1343", "P 1 1", 0x10000300, 0x1000, 512, "0"},
      // UM10800: 64 to 1024 bytes in powers of two, to 64 bytes.
      {"LPC812M101FDH20", "P 1 1", 0x10000300, 0x400, 64, "0"},
      {"LPC812M101FDH20", "P 1 1", 0x10000300, 0x440, 128, "0"},
      {"LPC812M101FDH20", "P 1 1", 0x10000300, 0x420, 64, "3"},
      {"LPC812M101FDH20", "P 1 1", 0x10000300, 0x400, 96, "6"},
      {"LPC812M101FDH20", "P 1 1", 0x10000300, 0x400, 2048, "6"},
      // UM10139 (LPC214x): as the Cortex-M families.
      {"LPC2148", "P 1 1", 0x40000200, 0x1000, 256, "0"},
      {"LPC2148", "P 1 1", 0x40000200, 0x1000, 8192, "6"},
      // The older LPC2119/2129: 512 to 8192 bytes to 512 bytes.
      {"LPC2129", "P 1 1", 0x40000200, 0x2000, 8192, "0"},
      {"LPC2129", "P 1 1", 0x40000200, 0x2000, 256, "6"},
      {"LPC2129", "P 1 1", 0x40000200, 0x2100, 512, "3"},
      // UM10503: 512, 1024, 4096 to 512 bytes.
      {"LPC4337", "P 1 1 0", 0x10000200, 0x1A002000, 4096, "0"},
      {"LPC4337", "P 1 1 0", 0x10000200, 0x1A002000, 8192, "6"},
      {"LPC4337", "P 1 1 0", 0x10000200, 0x1A002000, 256, "6"},
      {"LPC4337", "P 1 1 0", 0x10000200, 0x1A002100, 512, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " C " + std::to_string(c.flash) + " " +
                 std::to_string(c.count));
    Rom rom(c.part);
    ASSERT_EQ(rom.Result(c.prepare), "0");
    EXPECT_EQ(rom.Result("C " + std::to_string(c.flash) + " " + std::to_string(c.ram) + " " +
                         std::to_string(c.count)),
              c.result);
  }
}

// Under CRP1 "W" below the family's floor is CODE_READ_PROTECTION_ENABLED:
// UM10800 Table 311 (LPC81x/82x), UM11029 Table 16 (LPC84x), UM10398
// (LPC11xx), UM10375 (LPC13xx), UM10360 (LPC17xx), UM10503 (LPC18xx/43xx),
// UM10139 (LPC214x). Under CRP2 and CRP3 every write is refused.
TEST(LpcStrictRules, Crp1RefusesWritesBelowTheFamilysFloor) {
  struct Case {
    const char* part;
    std::uint32_t floor;
  } const cases[] = {
      {"LPC812M101FDH20", 0x10000300}, {"LPC824M201JHI33", 0x10000300}, {"LPC845", 0x10000600},
      {"LPC1114/302", 0x10000300},     {"LPC1227", 0x10000300},         {"LPC1343", 0x10000300},
      {"LPC1768", 0x10000200},         {"LPC4337", 0x10000200},         {"LPC1857", 0x10000200},
      {"LPC2148", 0x40000200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Rom rom(c.part, Crp::kCrp1);
    EXPECT_EQ(rom.Result("W " + std::to_string(c.floor - 64) + " 64"), "19");
    EXPECT_EQ(rom.Result("W " + std::to_string(c.floor - 4) + " 64"), "19");
    EXPECT_EQ(rom.Result("W " + std::to_string(c.floor) + " 0"), "0");
    Rom second(c.part, Crp::kCrp2);
    EXPECT_EQ(second.Result("W " + std::to_string(c.floor + 0x400) + " 4"), "19");
  }
  // A transfer buffer at 0x10000270, just above the LPC82x ROM's stack,
  // lies below the floor: a CRP1 part refuses it.
  Rom lpc812("LPC812M101FDH20", Crp::kCrp1);
  EXPECT_EQ(lpc812.Result("W 268436080 1024"), "19");
}

// Data that lands in the ISP's variables or stack wrecks the ROM: it answers
// nothing more (not even the data's OK), until a reset brings it back.
TEST(LpcStrictRules, DataIntoTheRomsOwnRamStopsIt) {
  struct Case {
    const char* part;
    std::uint32_t address;
    std::size_t count;
  } const cases[] = {
      {"LPC1768", 0x10000118, 64},          // the ISP's variables (UM10360)
      {"LPC1768", 0x10007F00, 256},         // stack and work area at the top
      {"LPC1114/302", 0x10000180, 64},      // UM10398
      {"LPC812M101FDH20", 0x10000200, 64},  // the stack below 0x10000270 (UM10800)
      {"LPC4337", 0x10080000, 64},          // UM10503
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Rom rom(c.part);
    rom.Write(c.address, c.count);
    EXPECT_EQ(rom.Send("J\r\n"), "");
    EXPECT_EQ(rom.Send("?"), "");
    rom.Model().Reset();
    EXPECT_EQ(rom.Send("?"), "Synchronized\r\n");
  }
  // Below the ISP's variables the ROM keeps answering.
  Rom rom("LPC1768");
  rom.Write(0x10000200, 64);
  EXPECT_EQ(rom.Result("J"), "0");
}

// -- Where the manuals are silent ---------------------------------------------

// The host's OK/RESEND after a read's checksum line: echoed or not (as it
// arrives, or in one piece with what follows), and never with echo off.
TEST(LpcUndocumented, ReadAcknowledgeEchoedOnlyWhenSetAndEchoIsOn) {
  for (const bool echoed : {false, true}) {
    for (const bool echo_off : {false, true}) {
      for (const EchoTiming timing : {EchoTiming::kAsReceived, EchoTiming::kAtLineEnd}) {
        SCOPED_TRACE(std::string(echoed ? "echoed" : "silent") + (echo_off ? ", A 0" : "") +
                     (timing == EchoTiming::kAtLineEnd ? ", at line end" : ""));
        UndocumentedBehaviour behaviour;
        behaviour.echo_read_acknowledge = echoed;
        Rom rom("LPC1768", std::nullopt, behaviour);
        rom.Model().SetEchoTiming(timing);
        if (echo_off) rom.Send("A 0\r\n");
        rom.Send("R 4096 1800\r\n");  // two groups: 900 bytes each
        const std::string second = rom.Send("RESEND\r\n");
        const std::string again = rom.Send("OK\r\n");
        const std::string last = rom.Send("OK\r\n");
        const bool expected = echoed && !echo_off;
        EXPECT_EQ(second.starts_with("RESEND\r\n"), expected);
        EXPECT_EQ(again.starts_with("OK\r\n"), expected);
        EXPECT_EQ(last, expected ? "OK\r\n" : "");
        EXPECT_EQ(rom.Log().Lines().back(), "read 0x00001000 1800");
      }
    }
  }
}

// The blank check of sector 0 on erased flash: the boot ROM's vectors make
// it fail, or the flash is seen.
TEST(LpcUndocumented, BlankCheckOfSectorZeroSeesTheBootRomOrTheFlash) {
  struct Case {
    const char* part;
    BottomView view;
    const char* result;
  } const cases[] = {
      {"LPC2148", BottomView::kFamilyDefault, "8"},   {"LPC2148", BottomView::kBootRom, "8"},
      {"LPC2148", BottomView::kFlash, "0"},           {"LPC1768", BottomView::kFamilyDefault, "0"},
      {"LPC1768", BottomView::kBootRom, "8"},         {"LPC1768", BottomView::kFlash, "0"},
      {"LPC812M101FDH20", BottomView::kBootRom, "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(static_cast<int>(c.view)));
    UndocumentedBehaviour behaviour;
    behaviour.blank_check_sector_0 = c.view;
    Rom rom(c.part, std::nullopt, behaviour);
    EXPECT_EQ(rom.Result("I 0 0"), c.result);
    EXPECT_EQ(rom.Result("I 1 1"), "0");  // other sectors: the flash
  }
}

// "R" over the bytes the boot ROM lies over: its bytes, or the flash.
TEST(LpcUndocumented, ReadAtZeroReturnsTheBootRomOrTheFlash) {
  for (const char* part : {"LPC1768", "LPC2148", "LPC812M101FDH20"}) {
    for (const BottomView view : {BottomView::kFamilyDefault, BottomView::kFlash}) {
      SCOPED_TRACE(std::string(part) + " " + std::to_string(static_cast<int>(view)));
      UndocumentedBehaviour behaviour;
      behaviour.read_memory_bottom = view;
      Rom rom(part, std::nullopt, behaviour);
      // Erased flash reads 0xFF ("R 0 4": a UU line of four 0xFF, or raw).
      const std::string answer = rom.Send("R 0 4\r\n");
      const bool erased = answer.find(TraitsOf(FindLpcPart(part)->family).uu_encoded
                                          ? EncodeUuLine(std::vector<std::uint8_t>(4, 0xFF))
                                          : std::string(4, '\xFF')) != std::string::npos;
      EXPECT_EQ(erased, view == BottomView::kFlash) << answer;
    }
  }
}

}  // namespace
}  // namespace korvane::sim
