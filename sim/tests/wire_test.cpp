// The line model with explicit time points: no sleeping, no timing luck.
#include "sim/wire.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct WireFixture {
  explicit WireFixture(LineSettings settings, FaultPlan plan = {}, std::uint32_t rate = 10000)
      : faults(std::move(plan)), baud(rate),
        wire(settings, faults, transcript, [this] { return baud; }) {
    wire.BeginSession();
    wire.SetNow(t0);
  }
  // Everything that reaches the host by `at`.
  std::string Drain(Clock::time_point at) {
    std::string out;
    while (true) {
      std::string_view due = wire.Due(at);
      if (due.empty()) return out;
      out += due;
      wire.Sent(due.size(), at);
    }
  }
  FaultPlan faults;
  Transcript transcript;
  std::uint32_t baud;
  Wire wire;
  Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);
};

TEST(Wire, WithoutEmulationEverythingPassesAtOnce) {
  WireFixture f({});
  const std::uint8_t bytes[] = {'a', 'b'};
  f.wire.HostBytes(bytes, f.t0);
  EXPECT_EQ(f.wire.TakeArrived(f.t0).size(), 2u);
  f.wire.Answer("J", "answer");
  EXPECT_EQ(f.Drain(f.t0), "answer");
  EXPECT_FALSE(f.wire.NextEvent().has_value());
}

TEST(Wire, LineSpeedTakesTenBitsPerByte) {
  LineSettings settings;
  settings.emulate_speed = true;
  WireFixture f(settings, {}, 10000);  // 1 ms per byte
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  f.wire.HostBytes(bytes, f.t0);
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + microseconds(999)).size(), 0u);
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + microseconds(2500)).size(), 2u);
  EXPECT_EQ(*f.wire.NextEvent(), f.t0 + milliseconds(3));

  f.wire.Answer("J", "xyz");
  EXPECT_EQ(f.Drain(f.t0 + microseconds(500)), "");
  EXPECT_EQ(f.Drain(f.t0 + microseconds(2100)), "xy");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(3)), "z");

  // The rate is read again when the host changes it.
  f.baud = 1000;  // 10 ms per byte
  f.wire.SetNow(f.t0 + milliseconds(10));
  f.wire.Answer("J", "q");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(19)), "");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(20)), "q");
}

TEST(Wire, LatencyDelaysEveryAnswer) {
  LineSettings settings;
  settings.latency = milliseconds(16);
  WireFixture f(settings);
  f.wire.Answer("J", "late");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(15)), "");
  EXPECT_EQ(*f.wire.NextEvent(), f.t0 + milliseconds(16));
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(16)), "late");
}

TEST(Wire, ChunksWithGaps) {
  FaultPlan faults;
  faults.chunk_size = 2;
  faults.chunk_gap_ms = 5;
  WireFixture f({}, faults);
  f.wire.Answer("J", "abcde");
  EXPECT_EQ(f.Drain(f.t0), "ab");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(4)), "");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(5)), "cd");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(10)), "e");
}

TEST(Wire, HighBytesAroundTaggedAnswersOnly) {
  FaultPlan faults;
  faults.high_bytes.push_back({"G", 2, 3});
  WireFixture f({}, faults);
  f.wire.Answer("J", "J\r\n0\r\n");
  EXPECT_EQ(f.Drain(f.t0), "J\r\n0\r\n");
  f.wire.Answer("G", "G 0 T\r\n0\r\n");
  const std::string out = f.Drain(f.t0);
  ASSERT_EQ(out.size(), 2 + 10 + 3u);
  EXPECT_EQ(out.substr(2, 10), "G 0 T\r\n0\r\n");
  for (std::size_t i : {0u, 1u, 12u, 13u, 14u}) {
    EXPECT_GE(static_cast<unsigned char>(out[i]), 0x80) << i;
  }
}

TEST(Wire, ReplacesTheNthAnswerOfATag) {
  FaultPlan faults;
  faults.replacements.push_back({"J", "J\r\nX\r\n", 2});
  faults.replacements.push_back({"G", "", 0});
  faults.high_bytes.push_back({"J", 0, 1});
  WireFixture f({}, faults);
  f.wire.Answer("U", "U 23130\r\n0\r\n");
  f.wire.Answer("J", "J\r\n0\r\n");
  EXPECT_EQ(f.Drain(f.t0).substr(0, 18), "U 23130\r\n0\r\nJ\r\n0\r\n");
  // The second J, counted per tag; high bytes go around the replacement.
  f.wire.Answer("J", "J\r\n0\r\n");
  const std::string second = f.Drain(f.t0);
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second.substr(0, 6), "J\r\nX\r\n");
  f.wire.Answer("J", "J\r\n0\r\n");
  EXPECT_EQ(f.Drain(f.t0).substr(0, 6), "J\r\n0\r\n");
  // An empty replacement loses the answer.
  f.wire.Answer("G", "G 0 T\r\n0\r\n");
  EXPECT_EQ(f.Drain(f.t0), "");
  EXPECT_FALSE(f.wire.OutputPending());
  const auto& lines = f.transcript.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "fault answer 2 to J replaced by \"J\\x0D\\x0AX\\x0D\\x0A\""),
            lines.end());

  // Counts start again with the next session.
  f.wire.BeginSession();
  f.wire.Answer("J", "J\r\n0\r\n");
  f.wire.Answer("J", "J\r\n0\r\n");
  EXPECT_NE(f.Drain(f.t0).find("X"), std::string::npos);
}

TEST(Wire, EchoLeavesAsItsByteArrivesAndTakesNoAnswerFaults) {
  LineSettings settings;
  settings.emulate_speed = true;
  FaultPlan faults;
  faults.high_bytes.push_back({"*", 1, 1});
  WireFixture f(settings, faults, 10000);  // 1 ms per byte
  const std::uint8_t bytes[] = {'J', '\r'};
  f.wire.HostBytes(bytes, f.t0);

  // 'J' is in at 1 ms and goes straight back, while the CR is still coming.
  ASSERT_EQ(*f.wire.NextArrival(), f.t0 + milliseconds(1));
  f.wire.SetNow(f.t0 + milliseconds(1));
  ASSERT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(1)).size(), 1u);
  f.wire.Echo("J");
  EXPECT_EQ(f.Drain(f.t0 + microseconds(1999)), "");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(2)), "J");

  // The CR at 2 ms: the line end's echo, then the answer in its high bytes.
  f.wire.SetNow(f.t0 + milliseconds(2));
  ASSERT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(2)).size(), 1u);
  f.wire.Echo("\r");
  f.wire.Echo("\n");
  f.wire.Answer("J", "0\r\n");
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(3)), "\r");  // echoes given together keep their pace
  EXPECT_EQ(f.Drain(f.t0 + milliseconds(4)), "\n");
  const std::string answer = f.Drain(f.t0 + milliseconds(20));
  ASSERT_EQ(answer.size(), 5u);
  EXPECT_GE(static_cast<unsigned char>(answer[0]), 0x80);
  EXPECT_EQ(answer.substr(1, 3), "0\r\n");
  EXPECT_GE(static_cast<unsigned char>(answer[4]), 0x80);
}

TEST(Wire, SilentAfterNBytes) {
  FaultPlan faults;
  faults.silent_after = 5;
  WireFixture f({}, faults);
  f.wire.Answer("?", "Synchronized\r\n");
  f.wire.Answer("J", "more");
  EXPECT_EQ(f.Drain(f.t0), "Synch");
}

TEST(Wire, HalfDuplexReflectsHostBytesBeforeAnswers) {
  LineSettings settings;
  settings.half_duplex = true;
  WireFixture f(settings);
  const std::uint8_t bytes[] = {'J', '\r', '\n'};
  f.wire.HostBytes(bytes, f.t0);
  EXPECT_EQ(f.wire.TakeArrived(f.t0).size(), 3u);
  f.wire.Answer("J", "J\r\n0\r\n");
  EXPECT_EQ(f.Drain(f.t0), "J\r\nJ\r\n0\r\n");
}

TEST(Wire, HalfDuplexReflectionGoesAheadOfAnAnswerNotYetOnTheWire) {
  LineSettings settings;
  settings.half_duplex = true;
  settings.emulate_speed = true;
  WireFixture f(settings, {}, 10000);  // 1 ms per byte
  const std::uint8_t bytes[] = {'J', '\r', '\n'};
  f.wire.HostBytes(bytes, f.t0);
  std::string heard;
  // The target answers at the CR, while the LF is still on its way.
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(2)).size(), 2u);
  f.wire.Answer("J", "J\r\n0\r\n");
  heard += f.Drain(f.t0 + milliseconds(3));
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(3)).size(), 1u);
  heard += f.Drain(f.t0 + milliseconds(100));
  EXPECT_EQ(heard, "J\r\nJ\r\n0\r\n");
}

std::size_t FaultLines(const Transcript& transcript) {
  return static_cast<std::size_t>(std::count_if(
      transcript.Lines().begin(), transcript.Lines().end(),
      [](const std::string& line) { return line.starts_with("fault "); }));
}

TEST(Wire, HalfDuplexReflectionFaultsCountHostBytesPerSession) {
  struct Row {
    const char* name;
    Occurrences FaultPlan::*fault;
    Occurrences run;
    const char* heard;
  };
  const Row kRows[] = {
      {"corrupt one", &FaultPlan::corrupt_reflection, {2, 1}, "accdeh"},
      {"corrupt a run", &FaultPlan::corrupt_reflection, {4, 5}, "abcedi"},
      {"drop one", &FaultPlan::drop_reflection, {1, 1}, "bcdeh"},
      {"drop the rest", &FaultPlan::drop_reflection, {3, 100}, "ab"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    LineSettings settings;
    settings.half_duplex = true;
    FaultPlan faults;
    faults.*row.fault = row.run;
    WireFixture f(settings, faults);
    for (const std::string_view sent : {"ab", "cde", "h"}) {
      f.wire.HostBytes(std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()),
                       f.t0);
      // The target itself hears every byte unchanged.
      EXPECT_EQ(f.wire.TakeArrived(f.t0).size(), sent.size());
    }
    EXPECT_EQ(f.Drain(f.t0), row.heard);
    EXPECT_EQ(FaultLines(f.transcript), 1u);

    // A new session counts from 1 again.
    f.wire.BeginSession();
    f.wire.HostBytes(std::span(reinterpret_cast<const std::uint8_t*>("abcde"), 5), f.t0);
    f.wire.TakeArrived(f.t0);
    EXPECT_EQ(FaultLines(f.transcript), 2u);
  }
}

// An XOFF heard at a moment holds back every host byte that had not begun
// to cross by then, and what the host writes meanwhile; XON sends them on
// at the line's pace from its own moment.
TEST(Wire, PausedHostKeepsItsBytesUntilResumed) {
  LineSettings settings;
  settings.emulate_speed = true;
  WireFixture f(settings);  // 10000 baud: 1 ms per byte
  const std::uint8_t bytes[] = {'a', 'b', 'c', 'd'};
  f.wire.HostBytes(bytes, f.t0);  // a at +1 ms, b +2, c +3, d +4
  f.wire.PauseHost(f.t0 + microseconds(1500));  // b is under way, c not yet
  EXPECT_TRUE(f.wire.HostPaused());
  const std::uint8_t later[] = {'e'};
  f.wire.HostBytes(later, f.t0 + milliseconds(3));
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(50)), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_FALSE(f.wire.NextArrival().has_value());

  f.wire.ResumeHost(f.t0 + milliseconds(10));
  EXPECT_FALSE(f.wire.HostPaused());
  EXPECT_EQ(f.wire.NextArrival(), f.t0 + milliseconds(11));
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(12)), (std::vector<std::uint8_t>{'c', 'd'}));
  EXPECT_EQ(f.wire.TakeArrived(f.t0 + milliseconds(13)), (std::vector<std::uint8_t>{'e'}));
  EXPECT_EQ(f.wire.BytesIn(), 5u);
}

}  // namespace
}  // namespace korvane::sim
