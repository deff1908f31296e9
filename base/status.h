// Every exit status of the program, and the input loaders' results, by name.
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
inline constexpr int kExitRecordFile = 1;  // the -record file cannot be opened
// Refusals of the transfer plan once the part is known, before anything is
// erased.
inline constexpr int kExitImageOutsideFlash = 20;     // image not in the part's flash at all
inline constexpr int kExitRamImageOutOfRange = 21;    // RAM image outside the usable RAM
// An image that would lock the part out of ISP for good (CRP3, NO_ISP)
// without "-allowisplock", or that would leave it unable to boot (data in
// sector 0 but not the whole vector table): refused like a bad input.
inline constexpr int kExitIspLockImage = 1;
inline constexpr int kExitUnbootableImage = 1;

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


}  // namespace korvane
