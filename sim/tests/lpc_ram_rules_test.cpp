// The boot ROM's rules about its own RAM, copy sizes and start addresses,
// per family, and the newer parts of the catalog.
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
  explicit Rom(const char* part) : rom_(*FindLpcPart(part), faults_, transcript_, sink_, std::nullopt) {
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
  // The result code of one command line.
  std::string Result(const std::string& line) {
    const std::string answer = Send(line + "\r\n");
    const std::string rest = answer.substr(line.size() + 2);
    return rest.substr(0, rest.find('\r'));
  }
  // A whole UU write of `count` bytes to `address` (20 lines per checksum).
  void Write(std::uint32_t address, std::size_t count) {
    ASSERT_EQ(Result("W " + std::to_string(address) + " " + std::to_string(count)), "0");
    const std::vector<std::uint8_t> data(count, 0x5A);
    std::size_t lines = 0;
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < count; at += 45) {
      const std::size_t n = std::min<std::size_t>(45, count - at);
      Send(EncodeUuLine(std::span(data.data() + at, n)) + "\r\n");
      sum += 0x5A * n;
      if (++lines == 20 || at + n == count) {
        Send(std::to_string(sum) + "\r\n");
        lines = 0;
        sum = 0;
      }
    }
  }
  // A command still gets an answer (the ROM did not stop).
  bool Answers() { return !Send("J\r\n").empty(); }
  std::size_t Violations() const {
    std::size_t count = 0;
    for (const std::string& line : transcript_.Lines()) count += line.starts_with("violation");
    return count;
  }

 private:
  FaultPlan faults_;
  Transcript transcript_;
  RecordingSink sink_;
  LpcBootRom rom_;
};

// Top of RAM: the 32-byte flash-programming work area and up to 256 bytes
// of stack below it; the ISP's variables; the end of RAM. Data landing in
// the ROM's own RAM is a violation, and the ROM answers nothing after it.
TEST(LpcRamRules, WritesIntoTheRomsRamStopTheRomAndPastRamAreRefused) {
  struct Case {
    const char* part;
    std::uint32_t address;
    std::size_t count;
    const char* result;
    std::size_t violations;
  } const cases[] = {
      {"0x0A16D02B", 0x10000300, 540, "0", 0},    // LPC1111/002: ends at 0x1000051C
      {"0x0A16D02B", 0x10000300, 1080, "0", 1},   // into the top 288 bytes of 2 KiB
      {"0x0A07102B", 0x10000000, 360, "0", 0},    // LPC1110: below the ISP's variables
      {"0x0A07102B", 0x10000000, 400, "0", 1},    // reaches 0x1000017C
      {"0x0A07102B", 0x10000300, 1080, "14", 0},  // past 1 KiB of RAM: not mapped
      {"LPC1768", 0x10000200, 4140, "0", 0},
      {"LPC1768", 0x10007E00, 256, "0", 1},       // top of the 32 KiB local SRAM
      {"LPC1768", 0x10007E00, 1024, "14", 0},     // the AHB SRAM is not contiguous
      {"LPC4337", 0x10007E00, 256, "0", 1},
      {"LPC845", 0x10000800, 1024, "0", 0},
      {"LPC11U68", 0x10007E00, 256, "0", 1},      // SRAM0 is 32 KiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.address) + "+" + std::to_string(c.count));
    Rom rom(c.part);
    if (std::string(c.result) == "0") {
      rom.Write(c.address, c.count);
    } else {
      EXPECT_EQ(rom.Result("W " + std::to_string(c.address) + " " + std::to_string(c.count)),
                c.result);
    }
    EXPECT_EQ(rom.Violations(), c.violations);
    EXPECT_EQ(rom.Answers(), c.violations == 0);
  }
}

TEST(LpcRamRules, TwoBankRomCopiesAtMost4096AndStartsOnlyMappedAddresses) {
  for (const char* part : {"LPC1857", "LPC4337"}) {
    SCOPED_TRACE(part);
    Rom rom(part);
    rom.Write(0x10000200, 4140);
    EXPECT_EQ(rom.Result("P 0 0 0"), "0");
    EXPECT_EQ(rom.Result("C 436207616 268435968 8192"), "6");  // COUNT_ERROR
    EXPECT_EQ(rom.Result("C 436207616 268435968 4096"), "0");
    EXPECT_EQ(rom.Result("P 0 0 0"), "0");
    EXPECT_EQ(rom.Result("C 436211968 268435968 256"), "3");   // not on 512 bytes
    EXPECT_EQ(rom.Result("G 0 T"), "14");                      // neither flash nor RAM
  }
}

TEST(LpcRamRules, NewerFamiliesInTheCatalog) {
  struct Case {
    const char* query;
    const char* product;
    std::uint32_t sectors;
    std::uint32_t bank_bytes;
    std::uint32_t first_ram;
    bool uu;
  } const cases[] = {
      {"LPC4088", "4088", 30, 512 * 1024, 64 * 1024, true},
      {"0x47011121", "4072", 16, 64 * 1024, 16 * 1024, true},
      {"LPC845", "845", 64, 64 * 1024, 16 * 1024, false},
      {"0x00008443", "844", 64, 64 * 1024, 16 * 1024, false},
      {"0x00008042", "804", 32, 32 * 1024, 4 * 1024, false},
      {"0x00008A04", "8N04", 32, 32 * 1024, 8 * 1024, false},
      {"LPC11U68", "11U68", 29, 256 * 1024, 32 * 1024, true},
      {"0x0000BC81", "11E67", 25, 128 * 1024, 16 * 1024, true},
      {"0x0000DCC8", "11U66", 16, 64 * 1024, 8 * 1024, true},
      {"0x25001110", "1751", 8, 32 * 1024, 8 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto part = FindLpcPart(c.query);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->product, c.product);
    const PartGeometry geometry = GeometryOf(*part);
    EXPECT_EQ(geometry.sector_sizes.size(), c.sectors);
    EXPECT_EQ(geometry.BankBytes(), c.bank_bytes);
    EXPECT_EQ(geometry.ram.at(0).size, c.first_ram);
    EXPECT_EQ(TraitsOf(part->family).uu_encoded, c.uu);
  }
  EXPECT_EQ(Crp1WriteFloorOf(*FindLpcPart("LPC845")), 0x10000600u);
  EXPECT_EQ(Crp1WriteFloorOf(*FindLpcPart("LPC812M101FDH20")), 0x10000300u);
  EXPECT_EQ(Crp1WriteFloorOf(*FindLpcPart("0x0A07102B")), 0x10000300u);
}

}  // namespace
}  // namespace korvane::sim
