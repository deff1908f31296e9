/*
 * Exercises ParseSimOptions, from an argument list to the SimOptions it fills. The tests cover
 * defaults, each option's field and units, the switches for behaviour the manuals leave open,
 * half-duplex reflection faults, escaped replacement answers, ADuC targets and receive FIFO
 * sizing. Each refusal case checks only that parsing fails with some error text, not the wording
 * of that text. The last test covers ParseIntelHex, which turns address and data records into
 * contiguous runs.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include "sim/image_file.h"

namespace korvane::sim {
namespace {

// The error text is copied to why whenever the caller passes one, even when parsing succeeds.
std::optional<SimOptions> Parse(std::vector<std::string> arguments, std::string* why = nullptr) {
  std::string error;
  auto options = ParseSimOptions(arguments, error);
  if (why) *why = error;
  return options;
}

TEST(SimOptions, DefaultsToAnLpc1768) {
  auto options = Parse({});
  ASSERT_TRUE(options);
  ASSERT_TRUE(options->lpc_part);
  EXPECT_EQ(options->lpc_part->product, "1768");
  EXPECT_FALSE(options->once);
}

TEST(SimOptions, ReadsEveryOption) {
  // Both forms are read: "--part LPC4337" with the value as the next argument, and "--name=value".
  auto options = Parse({"--part", "LPC4337", "--once", "--time-limit=2.5", "--line-speed",
                        "--latency=16", "--half-duplex", "--spin=40", "--link=/tmp/x",
                        "--flash-out=f.bin", "--transcript=t.txt", "--ignore-sync=3", "--fail=C:9:2", "--fail=U:16",
                        "--corrupt-echo=4", "--resend=2", "--high-bytes=G:0:3",
                        "--silent-after=100", "--chunk=7:20", "--crp=2", "--hang-up-after=50",
                        "--record-host"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->lpc_part->product, "4337");
  EXPECT_TRUE(options->once);
  EXPECT_DOUBLE_EQ(*options->time_limit_seconds, 2.5);
  EXPECT_TRUE(options->line.emulate_speed);
  EXPECT_EQ(options->line.latency, std::chrono::milliseconds(16));
  EXPECT_TRUE(options->line.half_duplex);
  EXPECT_EQ(options->line.spin, std::chrono::microseconds(40));
  EXPECT_EQ(options->link, "/tmp/x");
  EXPECT_EQ(options->faults.ignore_sync, 3u);
  ASSERT_EQ(options->faults.failures.size(), 2u);
  EXPECT_EQ(options->faults.failures[0].command, 'C');
  // --fail=C:9:2 fills in command, code and occurrence. --fail=U:16 has no third field, so its
  // occurrence reads as 0.
  EXPECT_EQ(options->faults.failures[0].code, 9u);
  EXPECT_EQ(options->faults.failures[0].occurrence, 2u);
  EXPECT_EQ(options->faults.failures[1].occurrence, 0u);
  EXPECT_EQ(options->faults.corrupt_echo, 4u);
  EXPECT_EQ(options->faults.resend_first, 2u);
  ASSERT_EQ(options->faults.high_bytes.size(), 1u);
  // The third field of --high-bytes=G:0:3 lands in after.
  EXPECT_EQ(options->faults.high_bytes[0].after, 3u);
  EXPECT_EQ(*options->faults.silent_after, 100u);
  // --chunk=7:20 splits into a chunk size of 7 and a gap of 20 ms.
  EXPECT_EQ(options->faults.chunk_size, 7u);
  EXPECT_EQ(options->faults.chunk_gap_ms, 20u);
  EXPECT_EQ(*options->crp, Crp::kCrp2);
  EXPECT_EQ(*options->faults.hang_up_after, 50u);
  EXPECT_TRUE(options->record_host);
}

TEST(SimOptions, AnswersWhereTheManualsAreSilent) {
  auto defaults = Parse({"--part=LPC2148"});
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->undocumented.echo_read_acknowledge);
  EXPECT_EQ(defaults->undocumented.blank_check_sector_0, BottomView::kFamilyDefault);
  EXPECT_EQ(defaults->undocumented.read_memory_bottom, BottomView::kFamilyDefault);
  auto set = Parse({"--part=LPC2148", "--read-ack-echo=on", "--blank-check-zero=flash",
                    "--read-at-zero=flash"});
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->undocumented.echo_read_acknowledge);
  EXPECT_EQ(set->undocumented.blank_check_sector_0, BottomView::kFlash);
  EXPECT_EQ(set->undocumented.read_memory_bottom, BottomView::kFlash);
  // With no --part, the default LPC1768 takes these. "off" and "rom" map to false and kBootRom,
  // which differs from the kFamilyDefault left when an option is absent.
  auto back = Parse({"--read-ack-echo=off", "--blank-check-zero=rom", "--read-at-zero=rom"});
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->undocumented.echo_read_acknowledge);
  EXPECT_EQ(back->undocumented.blank_check_sector_0, BottomView::kBootRom);
  EXPECT_EQ(back->undocumented.read_memory_bottom, BottomView::kBootRom);
}

TEST(SimOptions, ReflectionFaultsOnAHalfDuplexLine) {
  auto options = Parse({"--half-duplex", "--corrupt-reflection=7", "--drop-reflection=12:300"});
  ASSERT_TRUE(options);
  // A single number means a run of one starting there; first:count sets both.
  EXPECT_EQ(options->faults.corrupt_reflection.first, 7u);
  EXPECT_EQ(options->faults.corrupt_reflection.count, 1u);
  EXPECT_EQ(options->faults.drop_reflection.first, 12u);
  EXPECT_EQ(options->faults.drop_reflection.count, 300u);
  EXPECT_FALSE(Parse({"--half-duplex"})->faults.drop_reflection.Covers(1));

  // Each of these is refused: --drop-reflection without --half-duplex, a first of 0, a count of 0,
  // three fields, and a value that is not a number.
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"--drop-reflection=3"}, {"--half-duplex", "--drop-reflection=0"},
           {"--half-duplex", "--corrupt-reflection=2:0"}, {"--half-duplex", "--corrupt-reflection=1:2:3"},
           {"--half-duplex", "--corrupt-reflection=x"}}) {
    SCOPED_TRACE(arguments.back());
    std::string why;
    EXPECT_FALSE(Parse(arguments, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(SimOptions, ReplacedAnswersWithEscapes) {
  auto options = Parse({"--replace=J:J\\r\\n0\\r\\n1\\x3A2\\\\:3", "--replace=G:",
                        "--echo-at-line-end"});
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->echo_at_line_end);
  ASSERT_EQ(options->faults.replacements.size(), 2u);
  EXPECT_EQ(options->faults.replacements[0].tag, "J");
  EXPECT_EQ(options->faults.replacements[0].bytes, "J\r\n0\r\n1:2\\");
  EXPECT_EQ(options->faults.replacements[0].occurrence, 3u);
  EXPECT_EQ(options->faults.replacements[1].bytes, "");
  EXPECT_EQ(options->faults.replacements[1].occurrence, 0u);

  // Each of these is refused: no colon, an empty tag, occurrence 0, a fourth field, an unknown
  // escape, \x with one digit or non-hex digits, and a lone backslash at the end.
  for (const char* bad : {"--replace=J", "--replace=:x", "--replace=J:a:0", "--replace=J:a:b:1",
                          "--replace=J:\\q", "--replace=J:\\x4", "--replace=J:\\xZZ",
                          "--replace=J:a\\"}) {
    SCOPED_TRACE(bad);
    std::string why;
    EXPECT_FALSE(Parse({bad}, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(SimOptions, AducTargets) {
  // --aduc leaves lpc_part empty and the product defaults to ADuC7026. --nak=7:2 sets first and
  // count, and --nak=0 is refused.
  auto options = Parse({"--aduc", "--nak-first=1", "--nak-every=5", "--nak=7:2"});
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->lpc_part);
  EXPECT_EQ(options->aduc_product, "ADuC7026");
  EXPECT_EQ(options->faults.nak_every, 5u);
  EXPECT_EQ(options->faults.nak_packets.first, 7u);
  EXPECT_EQ(options->faults.nak_packets.count, 2u);
  EXPECT_FALSE(Parse({"--aduc", "--nak=0"}));
  // Naming an ADuC part with --part selects the ADuC target without --aduc.
  EXPECT_EQ(Parse({"--part=ADuC7020"})->aduc_product, "ADuC7020");
}

// The receive FIFO: its size, the line time, or the line time for a rate
// (one byte more than the FIFO holds during a line at that rate).
TEST(SimOptions, ReceiveFifoAndFlowControl) {
  auto options = Parse({"--line-speed", "--rx-fifo=32", "--line-time=2500"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->fifo.capacity, 32u);
  EXPECT_EQ(options->fifo.line_time, std::chrono::microseconds(2500));
  // --xoff-at derives the line time from a rate and keeps the default capacity. 17 bytes of ten
  // bit times each make 170 bits, which is 1475.7 µs at 115200, rounded to 1476.
  options = Parse({"--line-speed", "--xoff-at=115200", "--host-ignores-xoff"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->fifo.capacity, kDefaultFifo);
  EXPECT_EQ(options->fifo.line_time, std::chrono::microseconds(1476));  // 17 bytes at 115200
  EXPECT_TRUE(options->host_ignores_xoff);
  // Without --line-speed the FIFO capacity stays 0.
  EXPECT_EQ(Parse({})->fifo.capacity, 0u);

  // Each of these is refused: --rx-fifo without --line-speed, capacities of 7 and 4097, a line
  // time above one second, a rate of 299, --xoff-at on an ADuC, --corrupt-line on the raw-data
  // LPC812, and --corrupt-line=0.
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"--rx-fifo=16"}, {"--line-speed", "--rx-fifo=7"}, {"--line-speed", "--rx-fifo=4097"},
           {"--line-speed", "--line-time=1000001"}, {"--line-speed", "--xoff-at=299"},
           {"--line-speed", "--aduc", "--xoff-at=9600"},
           {"--line-speed", "--part=LPC812M101FDH20", "--corrupt-line=3"},
           {"--corrupt-line=0"}}) {
    SCOPED_TRACE(arguments.back());
    std::string why;
    EXPECT_FALSE(Parse(arguments, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(SimOptions, RefusesWhatItCannotUse) {
  // Each of these must fail: an unknown part, a two-letter command, a non-numeric code, occurrence
  // 0, a negative limit, a chunk size of 0, an unknown name, a positional word, a value on --once,
  // --latency with no value, spin above 1000, CRP level 7, and --high-bytes with two fields.
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"--part=LPC9999"}, {"--fail=CC:9"}, {"--fail=C:x"}, {"--fail=C:9:0"},
           {"--time-limit=-1"}, {"--chunk=0:5"}, {"--bogus"}, {"stray"}, {"--once=1"},
           {"--latency"}, {"--spin=1001"}, {"--crp=7"}, {"--high-bytes=G:1"}}) {
    SCOPED_TRACE(arguments[0]);
    std::string why;
    EXPECT_FALSE(Parse(arguments, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(IntelHex, ParsesDataAndAddressRecords) {
  std::string error;
  // The type 04 record sets the upper address half to 0x1A00, so data at offsets 0 and 4 lands
  // from 0x1A000000 on. The two adjacent records merge into one run of eight bytes, and both LF
  // and CRLF line ends are read.
  auto image = ParseIntelHex(
      ":020000041A00E0\n"
      ":0400000001020304F2\r\n"
      ":0400040005060708DE\n"
      ":00000001FF\n",
      error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->runs.size(), 1u);
  EXPECT_EQ(image->runs[0].address, 0x1A000000u);
  EXPECT_EQ(image->runs[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A record's bytes plus its checksum must sum to zero modulo 256: 04+00+00+00+01+02+03+04 =
  // 0x0E, so F2 is correct and F3 is refused.
  EXPECT_FALSE(ParseIntelHex(":0400000001020304F3\n", error));
  EXPECT_FALSE(ParseIntelHex("garbage\n", error));
}

}  // namespace
}  // namespace korvane::sim
