// A run context whose serial port is a real pseudo-terminal with the
// scripted LPC boot ROM on its other side, and the wait seam that hands the
// ROM its turns. Standard output is captured for the exact texts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/run_options.h"
#include "image/image.h"
#include "nxp/lpc_part_table.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"
#include "serial/system_interface.h"
#include "serial/target_reset.h"
#include "tests/unit/pty_pair.h"
#include "tests/unit/scripted_lpc_boot_rom.h"

namespace korvane::testing {

class LpcTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLevel(2);
  }

  void TearDown() override {
    if (capturing_) {
      ::testing::internal::GetCapturedStdout();
    }
    if (rom_) {
      rom_->Stop();
    }
    system_override_.reset();
    CloseSerialPort(port_);
    lines_ = TargetLines(lines_.Wiring);
  }

  // For a table of cases that each need a target of their own: stops the
  // ROM and closes the port. The options stay; each case sets those it
  // depends on.
  void StartAfresh() {
    TearDown();
    SetUp();
  }

  // Opens the port on the pty and puts the ROM on the other side.
  void StartTarget(RomPart part, RomScript script = {}) {
    PortOptions port_options;
    port_options.SerialPortName = pty_.SlavePath().c_str();
    port_options.BaudRateText = "115200";
    std::strcpy(options_.Oscillator.data(), "12000");
    ASSERT_FALSE(OpenSerialPort(port_, port_options).Failed());
    rom_ = std::make_unique<ScriptedLpcBootRom>(pty_.Master(), std::move(part), std::move(script));
    system_ = std::make_unique<LpcTargetSystem>(*rom_, port_.SerialFd);
    system_override_.emplace(*system_);
  }

  // The image as LoadFiles1 leaves it: the buffer may be larger than the
  // image, and what lies beyond holds the erased value.
  void SetImage(std::vector<std::uint8_t> bytes, std::uint64_t offset = 0,
                std::size_t spare = 0) {
    image_.Length = bytes.size();
    image_.Offset = offset;
    bytes.resize(bytes.size() + spare, kErasedByte);
    image_.Bytes = std::move(bytes);
  }

  void CaptureOutput() {
    ::testing::internal::CaptureStdout();
    capturing_ = true;
  }

  std::string Output() {
    capturing_ = false;
    return ::testing::internal::GetCapturedStdout();
  }

  ScriptedLpcBootRom& Rom() { return *rom_; }
  LpcTargetSystem& System() { return *system_; }

  PtyPair pty_;
  DownloadOptions options_;
  Image image_;
  SerialPort port_;
  TargetLines lines_{TargetLineOptions{}};

 private:
  ScopedDebugLevel debug_level_guard_;
  bool capturing_ = false;
  std::unique_ptr<ScriptedLpcBootRom> rom_;
  std::unique_ptr<LpcTargetSystem> system_;
  std::optional<ScopedSystemOverride> system_override_;
};

// An image of `length` bytes that looks like code: no byte is 0xFF, and
// XON (0x11) and XOFF (0x13) appear throughout.
inline std::vector<std::uint8_t> CodeImage(std::size_t length, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> image(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t value = static_cast<std::uint8_t>((i * 13 + seed) % 251);
    image[i] = i % 17 == 0 ? 0x11 : i % 19 == 0 ? 0x13 : value;
  }
  return image;
}

// The image with its vector checksum written at `slot`, as the ROM must
// find it in flash: the eight words add up to 0.
inline std::vector<std::uint8_t> WithVectorChecksum(std::vector<std::uint8_t> image,
                                                    std::size_t slot) {
  std::uint32_t sum = 0;
  for (std::size_t word = 0; word < 32; word += 4) {
    if (word != slot) {
      for (std::size_t i = 0; i < 4; ++i) {
        sum += static_cast<std::uint32_t>(image[word + i]) << (8 * i);
      }
    }
  }
  const std::uint32_t checksum = 0U - sum;
  for (std::size_t i = 0; i < 4; ++i) {
    image[slot + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
  }
  return image;
}

}  // namespace korvane::testing
