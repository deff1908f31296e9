// The exit status each NXP stage's result ends the process with: the numbers
// scripts rely on, pinned here as numbers.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/result.h"
#include "base/status.h"

namespace korvane {
namespace {

// One expected mapping per row; `name` goes into SCOPED_TRACE so a failing row identifies itself
// in the output instead of only showing two numbers.
struct HostSideStatus {
  const char* name;
  Reason reason;
  int status;
};

// Statuses are not unique or contiguous: NoSync, InternalTable and TargetLines all end with 1,
// NoOscillatorAnswer and PortSettings both with 3, and the values jump from 10 to 20 and from 21
// to 50.
constexpr HostSideStatus kHostSide[] = {
    {"no sync", Reason::NoSync, 1},
    {"Synchronized not acknowledged", Reason::NoSynchronizedAnswer, 2},
    {"crystal not acknowledged", Reason::NoOscillatorAnswer, 3},
    {"no boot code version", Reason::NoBootCodeAnswer, 4},
    {"no part id", Reason::NoPartIdAnswer, 5},
    {"data echo wrong", Reason::DataEchoWrong, 6},
    {"block checksum refused", Reason::BlockChecksumRefused, 7},
    {"last checksum refused", Reason::LastChecksumRefused, 8},
    {"out of sectors", Reason::OutOfSectors, 9},
    {"user abort", Reason::UserAbort, 10},
    {"image outside flash", Reason::ImageOutsideFlash, 20},
    {"RAM image out of range", Reason::RamImageOutOfRange, 21},
    {"outside the part's flash", Reason::OutsidePartFlash, 50},
    {"flash differs", Reason::FlashDiffers, 51},
    {"not blank after erase", Reason::EraseNotBlank, 52},
    {"not blank", Reason::NotBlank, 53},
    {"read failed", Reason::ReadFailed, 54},
    {"internal table", Reason::InternalTable, 1},
    {"target lines", Reason::TargetLines, 1},
    {"port settings", Reason::PortSettings, 3},
};

// Success is checked outside the table because it has no Reason; it must be the one result ending
// with 0.
TEST(NxpResultExitStatus, HostSideReasons) {
  EXPECT_EQ(Result::Success().ExitStatus(), 0);
  for (const HostSideStatus& row : kHostSide) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Result::Failure(row.reason).ExitStatus(), row.status);
  }
}

// A refused step passes the boot ROM's result code through as the exit status, except code 0,
// which would read as success and so must map to kExitNoResultCode.
TEST(NxpResultExitStatus, ARefusedStepEndsWithTheResultCodeButNeverWithSuccess) {
  struct Named {
    const char* name;
    Step step;
  };
  constexpr Named kSteps[] = {
      {"unlock", Step::Unlock},
      {"prepare", Step::Prepare},
      {"erase", Step::Erase},
      {"write", Step::Write},
      {"prepare before copy", Step::PrepareCopy},
      {"copy or compare", Step::CopyCompare},
      {"go", Step::Go},
      {"set boot bank", Step::SetBootBank},
      {"read", Step::Read},
      {"blank check", Step::BlankCheck},
      {"serial number", Step::SerialNumber},
      {"echo off", Step::EchoOff},
  };
  for (const Named& row : kSteps) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Result::Refused(row.step, 0).ExitStatus(), kExitNoResultCode);
    // The counter is unsigned rather than uint8_t so the loop can reach 0xFF and still stop; a
    // uint8_t counter would wrap to 0. ASSERT_EQ ends the test at the first mismatch rather than
    // reporting up to 255 failures per step.
    for (unsigned code = 1; code <= 0xFF; ++code) {
      ASSERT_EQ(Result::Refused(row.step, static_cast<std::uint8_t>(code)).ExitStatus(),
                static_cast<int>(code))
          << "result code " << code;
    }
  }
}

// Spot checks at the edges: 9 from a host-side reason, 16 and 255 (the top of the byte) kept as
// is, and 0 turned into kExitNoResultCode.
TEST(NxpResultExitStatus, KeepsTheLowBitsButNeverReportsSuccess) {
  EXPECT_EQ(Result::Failure(Reason::OutOfSectors).ExitStatus(), 9);
  EXPECT_EQ(Result::Refused(Step::Unlock, 16).ExitStatus(), 16);
  EXPECT_EQ(Result::Refused(Step::Write, 0).ExitStatus(), kExitNoResultCode);
  EXPECT_EQ(Result::Refused(Step::Go, 255).ExitStatus(), 255);
  EXPECT_EQ(Result::Success().ExitStatus(), 0);
}

}  // namespace
}  // namespace korvane
