// The settings of one run, as the command line gives them. Each layer takes
// only the part it uses: the port its PortOptions, the reset code its
// TargetLineOptions, terminal mode its TerminalOptions, the downloads their
// DownloadOptions, the loader the file list.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

enum class TargetFamily { Nxp, AnalogDevices };

// ByContent (the default) tells Intel HEX, Motorola S-record and ELF files
// apart by their first bytes; "-bin" and "-hex" force one format.
enum class FileFormat { Binary, Hex, ByContent };

// What a run does with the part's flash besides a download: one operation
// that stands alone ("-readback", "-verifyonly", "-eraseonly",
// "-blankcheck", "-serialnumber").
enum class FlashOperation { None, ReadBack, VerifyOnly, EraseOnly, BlankCheck, SerialNumber };

// The part of the flash "-readback=ADDRESS,LENGTH" names; without it, the
// whole flash (bank A on two-bank parts).
struct ReadRange {
  bool Given = false;
  std::uint64_t Address = 0;
  std::uint64_t Length = 0;
};

// One input file named on the command line, in the format in force where it
// was named.
struct InputFile {
  const char* FileName = nullptr;  // points into the argument vector
  FileFormat Format = FileFormat::ByContent;
};

struct PortOptions {
  const char* SerialPortName = nullptr;  // points into the argument vector
  const char* BaudRateText = nullptr;    // points into the argument vector
  bool WriteDelay = false;  // "-writedelay": pause after every block sent
  bool HalfDuplex = false;  // "-halfduplex": the line echoes every sent byte
};

// The largest GPIO number the sysfs interface can name: the kernel keeps
// global GPIO numbers in an int (dynamically numbered chips start at 512
// and count upwards), so any int from 0 is a possible line.
inline constexpr int kMaxSysfsGpio = INT_MAX;
// The largest line offset on a GPIO character device: a kernel GPIO chip
// counts its lines in 16 bits.
inline constexpr int kMaxChipLineOffset = 65535;

// How the target's reset and boot-loader-enable lines are driven.
struct TargetLineOptions {
  // "-gpiorst<n>", "-gpioisp<n>": host GPIO numbers (sysfs), or line
  // offsets on GpioChip when that is given.
  std::optional<int> GpioResetPin;
  std::optional<int> GpioIspPin;
  // "-gpiochip<chip>": a number N (/dev/gpiochipN), a path, or a chip
  // label, as typed; nullptr: the sysfs interface. Points into the
  // argument vector.
  const char* GpioChip = nullptr;
  bool ControlLines = false;   // "-control": the port's DTR (reset) and RTS (boot enable)
  bool ControlSwap = false;    // "-controlswap": reset = RTS, boot enable = DTR
  bool ControlInvert = false;  // "-controlinv": asserted line = bit cleared
  bool BootHold = false;       // "-boothold": keep boot enable asserted during download

  // Both GPIO lines are given: they, not the modem lines, drive the target.
  bool GpioPins() const { return GpioResetPin.has_value() && GpioIspPin.has_value(); }
};

struct TerminalOptions {
  bool TerminalAfterUpload = false;  // "-term"
  bool TerminalOnly = false;         // "-termonly"
  bool LocalEcho = false;            // "-localecho"
  bool LogFile = false;              // "-logfile": also write korvane.log
};

// Up to five decimal digits and a NUL.
inline constexpr std::size_t kOscillatorDigits = 5;
using OscillatorText = std::array<char, kOscillatorDigits + 1>;

struct DownloadOptions {
  bool DetectOnly = false;   // "-detectonly": identify the part, no download
  bool WipeDevice = false;   // "-wipe": erase the whole flash first
  bool VerifyFlash = false;  // "-Verify": compare after every copy to flash
  bool NoStart = false;      // "-donotstart"
  bool Stream = false;       // "-stream": echo off, data groups in one go, flow control
  // "-allowisplock": write an image whose code read protection word shuts
  // ISP out for good (CRP3, NO_ISP); refused without it.
  bool AllowIspLock = false;
  bool ReadSerialNumber = false;  // "-record": the part's serial number is read for the record
  int SyncAttempts = 100;    // "-try<n>"
  bool SyncAttemptsGiven = false;  // "-try<n>" was given (ADuC70xx: does not apply)
  OscillatorText Oscillator{};  // crystal frequency in kHz, as typed
  FlashOperation Operation = FlashOperation::None;
  ReadRange Range;  // of "-readback"
};

struct RunOptions {
  TargetFamily Family = TargetFamily::Nxp;
  FileFormat Format = FileFormat::ByContent;  // the format in force while the command line is read
  bool ProgramChip = true;              // false with "-detectonly" and "-termonly"
  std::vector<InputFile> FileList;      // in command-line order
  const char* RecordFile = nullptr;     // "-record=FILE"; points into the argument vector
  PortOptions Port;
  TargetLineOptions Lines;
  TerminalOptions Terminal;
  DownloadOptions Download;
};

}  // namespace korvane
