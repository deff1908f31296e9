// The boot ROM's receive FIFO with explicit time points: no sleeping.
#include "sim/receive_fifo.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::sim {
namespace {

using std::chrono::microseconds;
using Clock = ReceiveFifo::Clock;

const Clock::time_point kT0 = Clock::time_point() + std::chrono::hours(1);

std::string TakeAll(ReceiveFifo& fifo, Clock::time_point now, bool lines = true) {
  std::string taken;
  while (const auto byte = fifo.TakeOne(now, lines)) taken.push_back(static_cast<char>(*byte));
  return taken;
}

// A line end keeps the ROM busy; bytes gather meanwhile, XOFF goes out four
// bytes short of full, bytes beyond the capacity are lost, and XON follows
// once the ROM has drained the FIFO to half.
TEST(ReceiveFifo, FillsWhileBusySaysXoffLosesOverflowAndSaysXonAtHalf) {
  ReceiveFifo fifo({8, microseconds(1000)});
  ASSERT_TRUE(fifo.Active());
  EXPECT_TRUE(fifo.Arrive('\n'));
  EXPECT_EQ(TakeAll(fifo, kT0), "\n");  // busy until +1 ms
  for (char c : std::string("abc")) EXPECT_TRUE(fifo.Arrive(static_cast<std::uint8_t>(c)));
  EXPECT_EQ(fifo.TakeSignal(), FlowSignal::kNone);
  EXPECT_TRUE(fifo.Arrive('d'));  // 4 held, 4 short of 8
  EXPECT_EQ(fifo.TakeSignal(), FlowSignal::kXoff);
  EXPECT_EQ(fifo.Xoffs(), 1u);
  for (char c : std::string("efgh")) EXPECT_TRUE(fifo.Arrive(static_cast<std::uint8_t>(c)));
  EXPECT_EQ(fifo.TakeSignal(), FlowSignal::kNone);  // said once
  EXPECT_FALSE(fifo.Arrive('i'));
  EXPECT_EQ(fifo.Lost(), 1u);

  EXPECT_EQ(TakeAll(fifo, kT0 + microseconds(999)), "");
  EXPECT_EQ(fifo.NextTake(), kT0 + microseconds(1000));
  EXPECT_EQ(TakeAll(fifo, kT0 + microseconds(1000)), "abcdefgh");
  EXPECT_EQ(fifo.TakeSignal(), FlowSignal::kXon);
  EXPECT_FALSE(fifo.NextTake().has_value());
}

// Binary data (LPC8xx) has no lines: a 0x0A byte costs the ROM nothing.
TEST(ReceiveFifo, RawDataLineEndsDoNotMakeTheRomBusy) {
  ReceiveFifo fifo({8, microseconds(1000)});
  for (char c : std::string("\n\n\n")) EXPECT_TRUE(fifo.Arrive(static_cast<std::uint8_t>(c)));
  EXPECT_EQ(TakeAll(fifo, kT0, false), "\n\n\n");
  EXPECT_TRUE(fifo.Arrive('x'));
  EXPECT_EQ(TakeAll(fifo, kT0, false), "x");
  EXPECT_EQ(fifo.TakeSignal(), FlowSignal::kNone);
}

}  // namespace
}  // namespace korvane::sim
