// How a stage of the run ended: success, a command the target refused (the
// step and the boot ROM's or loader's code), or a reason found on the host's
// side. One value for every stage of both families and for the input loaders,
// and one mapping to the exit status: the run sequence turns it into the end
// of the process, nothing else does.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace korvane {

// The command or stage a refusal belongs to.
enum class Step : std::uint8_t {
  None,  // no command of the target's: a host-side reason
  // NXP ISP commands refused with a result code.
  Unlock,
  Prepare,
  Erase,
  Write,
  PrepareCopy,  // the prepare before a copy
  CopyCompare,  // the copy, or the compare after it
  Go,
  SetBootBank,
  Read,
  BlankCheck,
  SerialNumber,
  EchoOff,
  // Reading the input files; the code is the loader's reason (image/).
  Load,
};

// What went wrong. Every reason but CommandRefused has one exit status of its
// own (several reasons share a status where scripts already rely on it).
enum class Reason : std::uint8_t {
  None,            // success
  CommandRefused,  // the target refused the step's command with Code()
  // Before the port is opened.
  InvalidCommandLine,
  LoadFailed,   // an input file could not be read or placed; Code() says why
  NoImageData,  // the input files hold no data byte
  ImageOutsideFlash,
  RamImageOutOfRange,
  IspLockImage,      // the image's code read protection word shuts ISP out for good
  UnbootableImage,   // the image writes sector 0 without the whole vector table
  AducAmbiguousImage,
  // The host's side: port, target lines, files.
  PortOpen,
  PortSettings,
  PortGone,
  TerminalHangUp,
  TargetLines,  // a GPIO value file could not be opened
  GpioChipUnavailable,
  GpioLinesRefused,
  InternalTable,  // a part-table lookup failed
  ReadBackFile,
  // NXP: what korvane's own checks of the boot ROM's answers found.
  NoSync,
  NoSynchronizedAnswer,
  NoOscillatorAnswer,
  NoBootCodeAnswer,
  NoPartIdAnswer,
  DataEchoWrong,
  BlockChecksumRefused,
  LastChecksumRefused,
  OutOfSectors,
  UserAbort,
  OutsidePartFlash,
  FlashDiffers,
  EraseNotBlank,
  NotBlank,
  ReadFailed,
  // ADuC70xx.
  AducNoSync,
  AducPacketRefused,
  AducImageTooLarge,
  AducNoAnswer,
  AducVerifyFailed,
  AducUnknownPart,
  // The -record file cannot be opened (before the port is).
  RecordFile,
};

// The exit status of every reason but CommandRefused.
constexpr int ExitStatusOf(Reason reason) {
  switch (reason) {
    case Reason::None: return kExitSuccess;
    case Reason::CommandRefused: return kExitNoResultCode;  // see Result::ExitStatus
    case Reason::InvalidCommandLine: return kExitInvalidCommandLine;
    case Reason::LoadFailed: return kExitLoadFailed;
    case Reason::NoImageData: return kExitNoImageData;
    case Reason::ImageOutsideFlash: return kExitImageOutsideFlash;
    case Reason::RamImageOutOfRange: return kExitRamImageOutOfRange;
    case Reason::IspLockImage: return kExitIspLockImage;
    case Reason::UnbootableImage: return kExitUnbootableImage;
    case Reason::AducAmbiguousImage: return kExitAducAmbiguousImage;
    case Reason::PortOpen: return kExitPortOpen;
    case Reason::PortSettings: return kExitPortSettings;
    case Reason::PortGone: return kExitPortGone;
    case Reason::TerminalHangUp: return kExitTerminalHangUp;
    case Reason::TargetLines: return kExitGpioFailed;
    case Reason::GpioChipUnavailable: return kExitGpioChipUnavailable;
    case Reason::GpioLinesRefused: return kExitGpioLinesRefused;
    case Reason::InternalTable: return kExitInternalTable;
    case Reason::ReadBackFile: return kExitReadBackFile;
    case Reason::NoSync: return kExitNxpNoSync;
    case Reason::NoSynchronizedAnswer: return kExitNxpNoSynchronizedAnswer;
    case Reason::NoOscillatorAnswer: return kExitNxpNoOscillatorAnswer;
    case Reason::NoBootCodeAnswer: return kExitNxpNoBootCodeAnswer;
    case Reason::NoPartIdAnswer: return kExitNxpNoPartIdAnswer;
    case Reason::DataEchoWrong: return kExitNxpDataEchoWrong;
    case Reason::BlockChecksumRefused: return kExitNxpBlockChecksumRefused;
    case Reason::LastChecksumRefused: return kExitNxpLastChecksumRefused;
    case Reason::OutOfSectors: return kExitNxpOutOfSectors;
    case Reason::UserAbort: return kExitNxpUserAbort;
    case Reason::OutsidePartFlash: return kExitOutsidePartFlash;
    case Reason::FlashDiffers: return kExitFlashDiffers;
    case Reason::EraseNotBlank: return kExitEraseNotBlank;
    case Reason::NotBlank: return kExitNotBlank;
    case Reason::ReadFailed: return kExitReadFailed;
    case Reason::AducNoSync: return kExitAducNoSync;
    case Reason::AducPacketRefused: return kExitAducPacket;
    case Reason::AducImageTooLarge: return kExitAducImageTooLarge;
    case Reason::AducNoAnswer: return kExitAducNoAnswer;
    case Reason::AducVerifyFailed: return kExitAducVerifyFailed;
    case Reason::AducUnknownPart: return kExitAducUnknownPart;
    case Reason::RecordFile: return kExitRecordFile;
  }
  return kExitNoResultCode;
}

class [[nodiscard]] Result {
 public:
  constexpr Result() = default;  // success

  static constexpr Result Success() { return Result(); }
  // A failure found on the host's side. `reason` is never None.
  static constexpr Result Failure(Reason reason, Step step = Step::None, std::uint16_t code = 0) {
    return Result(reason == Reason::None ? Reason::InternalTable : reason, step, code);
  }
  // The target answered the step's command with result code `code`.
  static constexpr Result Refused(Step step, std::uint16_t code) {
    return Result(Reason::CommandRefused, step, code);
  }

  constexpr bool Failed() const { return reason_ != Reason::None; }
  constexpr bool Is(Reason reason) const { return reason_ == reason; }
  constexpr Reason Why() const { return reason_; }
  constexpr Step At() const { return step_; }
  // The boot ROM's result code of a refused command, or the loader's reason.
  constexpr std::uint16_t Code() const { return code_; }

  // What the failure site said of the failure (the text it printed at level
  // 1; see base/failure_report.h), for the result record; empty when it
  // attached none.
  constexpr std::string_view Message() const { return {message_.data(), message_.size()}; }

  // The same result with `text` as its message (replacing any).
  constexpr Result WithMessage(std::string_view text) && {
    message_.assign(text.begin(), text.end());
    return std::move(*this);
  }

  // A refused command ends with its result code; a code whose low 8 bits
  // read 0 (CMD_SUCCESS with extra lines, a code line of 256) must still not
  // look like success.
  constexpr int ExitStatus() const {
    if (reason_ != Reason::CommandRefused) {
      return ExitStatusOf(reason_);
    }
    const int low = code_ & 0xFF;
    return low == 0 ? kExitNoResultCode : low;
  }

  // The same ending: the message is what was said of it.
  friend constexpr bool operator==(const Result& a, const Result& b) {
    return a.reason_ == b.reason_ && a.step_ == b.step_ && a.code_ == b.code_;
  }

 private:
  constexpr Result(Reason reason, Step step, std::uint16_t code)
      : reason_(reason), step_(step), code_(code) {}

  Reason reason_ = Reason::None;
  Step step_ = Step::None;
  std::uint16_t code_ = 0;
  std::vector<char> message_;  // a vector, not a string: constexpr with every compiler in use
};

static_assert(!Result::Success().Failed() && Result::Success().ExitStatus() == kExitSuccess);
static_assert(Result::Refused(Step::Write, 19).ExitStatus() == 19);
static_assert(Result::Refused(Step::Go, 256).ExitStatus() == kExitNoResultCode);
static_assert(Result::Failure(Reason::OutOfSectors).ExitStatus() == 9);
static_assert(Result::Failure(Reason::ImageOutsideFlash).ExitStatus() == kExitImageOutsideFlash);
static_assert(Result::Failure(Reason::NotBlank).WithMessage("not blank").Message() == "not blank");
static_assert(Result::Failure(Reason::NotBlank).WithMessage("not blank") ==
              Result::Failure(Reason::NotBlank));

}  // namespace korvane
