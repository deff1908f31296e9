// The one record of a run: command-line settings, the input-file list, the
// image and its addresses, the serial descriptor and settings, the detected
// part and the receive time-out budget.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

// One input file named on the command line. The list is built newest first:
// `Next` points at the file named before this one.
struct FileListNode {
  const char* FileName = nullptr;  // points into the argument vector
  std::unique_ptr<FileListNode> Next;
  std::uint8_t IsHex = 0;  // 1: Intel HEX, 0: raw binary
};

inline constexpr std::int32_t kTargetFamilyNxp = 0;
inline constexpr std::int32_t kTargetFamilyAnalogDevices = 1;

inline constexpr std::int32_t kFileFormatBinary = 0;
inline constexpr std::int32_t kFileFormatHex = 1;

// The erased state of NOR flash: every image byte that no file or record
// supplied holds this value, so padding never programs anything.
inline constexpr std::uint8_t kErasedByte = 0xFF;

struct IspContext {
  std::int32_t TargetFamily = kTargetFamilyNxp;
  std::int32_t FileFormat = kFileFormatHex;
  std::uint8_t ProgramChip = 1;
  std::uint8_t ControlLines = 0;
  std::uint8_t LogFile = 0;
  std::unique_ptr<FileListNode> FileList;
  std::int32_t SyncAttempts = 100;
  std::int32_t NoStart = 0;
  const char* SerialPortName = nullptr;  // points into the argument vector
  std::uint8_t TerminalOnly = 0;
  std::uint8_t TerminalAfterUpload = 0;
  std::uint8_t LocalEcho = 0;
  std::uint8_t GpioResetPin = 0;
  std::uint8_t GpioIspPin = 0;
  std::uint8_t WriteDelay = 0;
  std::uint8_t DetectOnly = 0;
  std::uint8_t WipeDevice = 0;
  std::uint8_t VerifyFlash = 0;
  std::int32_t DetectedPart = 0;
  const char* BaudRateText = nullptr;  // points into the argument vector
  char OscillatorText[6] = {};         // up to five decimal digits and a NUL

  // The image. `Image.size()` is the buffer's capacity and is always at least
  // `ImageLength`; bytes beyond what files supplied hold kErasedByte.
  std::vector<std::uint8_t> Image;
  std::uint64_t ImageLength = 0;
  std::uint64_t ImageOffset = 0;
  std::uint64_t StartAddress = 0;

  int SerialFd = -1;
  termios SavedPortSettings{};
  termios PortSettings{};
  std::uint32_t SerialTimeout = 0;

  // Target-line control through the port's modem lines and line options.
  std::uint8_t ControlSwap = 0;    // "-controlswap": reset = RTS, boot enable = DTR
  std::uint8_t ControlInvert = 0;  // "-controlinv": asserted line = bit cleared
  std::uint8_t BootHold = 0;       // "-boothold": keep boot enable asserted during download
  std::uint8_t HalfDuplex = 0;     // "-halfduplex": the line echoes every sent byte

  IspContext() = default;
  IspContext(const IspContext&) = delete;
  IspContext& operator=(const IspContext&) = delete;
};

}  // namespace korvane
