// Every exit status and failure value of the program, by name.
#pragma once

#include <cstdint>

namespace korvane {

// Process exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 1;          // too few arguments, GPIO pin rule
inline constexpr int kExitLoadFailed = 1;     // any image-loading failure
inline constexpr int kExitGpioFailed = 1;     // a GPIO value file cannot be opened
inline constexpr int kExitInternalTable = 1;  // a part-table lookup of the NXP download failed
inline constexpr int kExitPortOpen = 2;       // serial device not opened
inline constexpr int kExitPortSettings = 3;   // baud rate unknown, settings refused
inline constexpr int kExitAducNoSync = 4;     // ADuC70xx loader never answered the sync
inline constexpr int kExitAducPacket = 255;   // ADuC70xx packet refused three times
// ADuC70xx failures of their own. The ambiguous image (data both at 0 and at
// its mirror 0x80000) is an input refusal like any other: status 1.
inline constexpr int kExitAducAmbiguousImage = 1;
inline constexpr int kExitAducImageTooLarge = 40;  // image beyond the part's flash; nothing erased
inline constexpr int kExitAducNoAnswer = 41;       // a packet sent three times went unanswered
inline constexpr int kExitAducVerifyFailed = 42;   // a verify packet refused: flash differs
inline constexpr int kExitAducUnknownPart = 43;    // identification names no known part; nothing erased
inline constexpr int kExitNoResultCode = 255; // a failure whose low 8 bits read 0
inline constexpr int kExitSignalBase = 128;   // ended by a signal: 128 + its number
inline constexpr int kExitPortGone = 30;  // the port went away during the run (I/O error or hang-up)
inline constexpr int kExitTerminalHangUp = 31;  // the port hung up while the terminal ran
// The GPIO character device of "-gpiochip": the chip cannot be found or
// opened, or it refuses the two lines (busy, no such line, not outputs).
inline constexpr int kExitGpioChipUnavailable = 65;
inline constexpr int kExitGpioLinesRefused = 66;
// Refusals before the port is opened: an unknown option, an option value,
// baud rate or crystal frequency that is not a whole number of the accepted
// form, input files that hold no data byte at all.
inline constexpr int kExitInvalidCommandLine = 1;
inline constexpr int kExitNoImageData = 1;
// Refusals of the transfer plan once the part is known, before anything is
// erased (the NXP failure values below carry them in their low 8 bits).
inline constexpr int kExitImageOutsideFlash = 20;     // image not in the part's flash at all
inline constexpr int kExitRamImageOutOfRange = 21;    // RAM image outside the usable RAM

// The NXP download's own checks of the boot ROM's answers.
inline constexpr int kExitNxpNoSync = 1;                 // no "Synchronized" after every attempt
inline constexpr int kExitNxpNoSynchronizedAnswer = 2;   // "Synchronized" not acknowledged
inline constexpr int kExitNxpNoOscillatorAnswer = 3;     // the crystal frequency not acknowledged
inline constexpr int kExitNxpNoBootCodeAnswer = 4;       // no boot code version
inline constexpr int kExitNxpNoPartIdAnswer = 5;         // no part identification
inline constexpr int kExitNxpDataEchoWrong = 6;          // a data line came back wrong
inline constexpr int kExitNxpBlockChecksumRefused = 7;   // a block checksum refused three times
inline constexpr int kExitNxpLastChecksumRefused = 8;    // the last block's checksum refused
inline constexpr int kExitNxpOutOfSectors = 9;           // image beyond the last sector
inline constexpr int kExitNxpUserAbort = 10;             // Escape during the synchronisation

// The flash operations that stand alone (-readback, -verifyonly, -eraseonly,
// -blankcheck, -serialnumber). A command the boot ROM refuses ends them with
// its result code, as in a download.
inline constexpr int kExitOutsidePartFlash = 50;  // range or part without the flash asked for; nothing read
inline constexpr int kExitFlashDiffers = 51;      // -verifyonly: flash differs from the image
inline constexpr int kExitEraseNotBlank = 52;     // -eraseonly: a sector is not blank after the erase
inline constexpr int kExitNotBlank = 53;          // -blankcheck: a sector is not blank
inline constexpr int kExitReadFailed = 54;        // read data not received intact
inline constexpr int kExitReadBackFile = 55;      // a read-back file could not be written

// Failure values of the NXP download: the program's own checks ...
inline constexpr int kNxpNoSync = 0x1001;
inline constexpr int kNxpNoSynchronizedAnswer = 0x1002;
inline constexpr int kNxpNoOscillatorAnswer = 0x1003;
inline constexpr int kNxpNoBootCodeAnswer = 0x1004;
inline constexpr int kNxpNoPartIdAnswer = 0x1005;
inline constexpr int kNxpDataEchoWrong = 0x1006;
inline constexpr int kNxpBlockChecksumRefused = 0x1007;
inline constexpr int kNxpLastChecksumRefused = 0x1008;
inline constexpr int kNxpOutOfSectors = 0x1009;
inline constexpr int kNxpUserAbort = 0x100A;
// Plan refusals: their low 8 bits are their exit statuses.
inline constexpr int kNxpImageOutsideFlash = 0x1000 | kExitImageOutsideFlash;
inline constexpr int kNxpRamImageOutOfRange = 0x1000 | kExitRamImageOutOfRange;

// The flash operations' failures: their low 8 bits are their exit statuses.
inline constexpr int kNxpOutsidePartFlash = 0x1000 | kExitOutsidePartFlash;
inline constexpr int kNxpFlashDiffers = 0x1000 | kExitFlashDiffers;
inline constexpr int kNxpEraseNotBlank = 0x1000 | kExitEraseNotBlank;
inline constexpr int kNxpNotBlank = 0x1000 | kExitNotBlank;
inline constexpr int kNxpReadFailed = 0x1000 | kExitReadFailed;

// ... and step bases, ORed with the boot ROM's result code of a refused command.
inline constexpr int kNxpStepUnlock = 0x1100;
inline constexpr int kNxpStepPrepare = 0x1200;
inline constexpr int kNxpStepErase = 0x1300;
inline constexpr int kNxpStepWrite = 0x1400;
inline constexpr int kNxpStepPrepareCopy = 0x1500;
inline constexpr int kNxpStepCopyCompare = 0x1600;
inline constexpr int kNxpStepGo = 0x1700;
inline constexpr int kNxpStepSetBootBank = 0x1800;
inline constexpr int kNxpStepRead = 0x1C00;
inline constexpr int kNxpStepBlankCheck = 0x1D00;
inline constexpr int kNxpStepSerialNumber = 0x1E00;
inline constexpr int kNxpStepEchoOff = 0x1F00;

// Failures on the host's side of an NXP download, each with the status the
// same failure has outside the download.
inline constexpr int kNxpInternalTable = 0x1901;  // a part-table lookup failed: 1
inline constexpr int kNxpTargetLines = 0x1A01;    // a GPIO value file could not be opened: 1
inline constexpr int kNxpPortSettings = 0x1B03;   // the port refused flow-control settings: 3

constexpr int NxpStepFailure(int step_base, std::uint8_t result_code) {
  return step_base | result_code;
}

// The exit status a failure value becomes. A status keeps the low 8 bits;
// a failure whose low bits read 0 (the boot ROM said CMD_SUCCESS with extra
// lines, or a code line of 256) must still not look like success.
constexpr int ExitStatusOfFailure(int failure) {
  const int low = failure & 0xFF;
  return (failure != 0 && low == 0) ? kExitNoResultCode : low;
}
static_assert(ExitStatusOfFailure(kNxpImageOutsideFlash) == kExitImageOutsideFlash);
static_assert(ExitStatusOfFailure(kNxpRamImageOutOfRange) == kExitRamImageOutOfRange);
static_assert(ExitStatusOfFailure(kNxpFlashDiffers) == kExitFlashDiffers);
static_assert(ExitStatusOfFailure(kNxpReadFailed) == kExitReadFailed);

}  // namespace korvane
