// The NXP stages' int failure values and the Result that replaces each:
// every value must end the process with the same status either way.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/result.h"
#include "base/status.h"

namespace korvane {
namespace {

struct Correspondence {
  const char* name;
  int failure;
  Result result;
};

constexpr Correspondence kHostSide[] = {
    {"no sync", kNxpNoSync, Result::Failure(Reason::NoSync)},
    {"Synchronized not acknowledged", kNxpNoSynchronizedAnswer,
     Result::Failure(Reason::NoSynchronizedAnswer)},
    {"crystal not acknowledged", kNxpNoOscillatorAnswer,
     Result::Failure(Reason::NoOscillatorAnswer)},
    {"no boot code version", kNxpNoBootCodeAnswer, Result::Failure(Reason::NoBootCodeAnswer)},
    {"no part id", kNxpNoPartIdAnswer, Result::Failure(Reason::NoPartIdAnswer)},
    {"data echo wrong", kNxpDataEchoWrong, Result::Failure(Reason::DataEchoWrong)},
    {"block checksum refused", kNxpBlockChecksumRefused,
     Result::Failure(Reason::BlockChecksumRefused)},
    {"last checksum refused", kNxpLastChecksumRefused,
     Result::Failure(Reason::LastChecksumRefused)},
    {"out of sectors", kNxpOutOfSectors, Result::Failure(Reason::OutOfSectors)},
    {"user abort", kNxpUserAbort, Result::Failure(Reason::UserAbort)},
    {"image outside flash", kNxpImageOutsideFlash, Result::Failure(Reason::ImageOutsideFlash)},
    {"RAM image out of range", kNxpRamImageOutOfRange,
     Result::Failure(Reason::RamImageOutOfRange)},
    {"outside the part's flash", kNxpOutsidePartFlash, Result::Failure(Reason::OutsidePartFlash)},
    {"flash differs", kNxpFlashDiffers, Result::Failure(Reason::FlashDiffers)},
    {"not blank after erase", kNxpEraseNotBlank, Result::Failure(Reason::EraseNotBlank)},
    {"not blank", kNxpNotBlank, Result::Failure(Reason::NotBlank)},
    {"read failed", kNxpReadFailed, Result::Failure(Reason::ReadFailed)},
    {"internal table", kNxpInternalTable, Result::Failure(Reason::InternalTable)},
    {"target lines", kNxpTargetLines, Result::Failure(Reason::TargetLines)},
    {"port settings", kNxpPortSettings, Result::Failure(Reason::PortSettings)},
};

TEST(NxpFailureAsResult, HostSideReasonsKeepTheirExitStatus) {
  EXPECT_EQ(Result::Success().ExitStatus(), ExitStatusOfFailure(0));
  for (const Correspondence& row : kHostSide) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result.ExitStatus(), ExitStatusOfFailure(row.failure));
  }
}

TEST(NxpFailureAsResult, RefusedStepsKeepTheResultCodeAsExitStatus) {
  struct StepBase {
    const char* name;
    int base;
    Step step;
  };
  constexpr StepBase kSteps[] = {
      {"unlock", kNxpStepUnlock, Step::Unlock},
      {"prepare", kNxpStepPrepare, Step::Prepare},
      {"erase", kNxpStepErase, Step::Erase},
      {"write", kNxpStepWrite, Step::Write},
      {"prepare before copy", kNxpStepPrepareCopy, Step::PrepareCopy},
      {"copy or compare", kNxpStepCopyCompare, Step::CopyCompare},
      {"go", kNxpStepGo, Step::Go},
      {"set boot bank", kNxpStepSetBootBank, Step::SetBootBank},
      {"read", kNxpStepRead, Step::Read},
      {"blank check", kNxpStepBlankCheck, Step::BlankCheck},
      {"serial number", kNxpStepSerialNumber, Step::SerialNumber},
      {"echo off", kNxpStepEchoOff, Step::EchoOff},
  };
  for (const StepBase& row : kSteps) {
    SCOPED_TRACE(row.name);
    for (unsigned code = 0; code <= 0xFF; ++code) {
      const auto result_code = static_cast<std::uint8_t>(code);
      ASSERT_EQ(Result::Refused(row.step, result_code).ExitStatus(),
                ExitStatusOfFailure(NxpStepFailure(row.base, result_code)))
          << "result code " << code;
    }
  }
}

}  // namespace
}  // namespace korvane
