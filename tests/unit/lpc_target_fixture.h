// A download whose serial port is a real pseudo-terminal with korvane-sim's
// LPC boot ROM on its other side (tests/unit/simulated_target.h), taking its
// turns at korvane's waits. Standard output is captured for the exact texts.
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
#include "nxp/plan/lpc_part_table.h"
#include "os/system_interface.h"
#include "record/run_facts.h"
#include "reset/target_reset.h"
#include "serial/serial_port.h"
#include "serial/serial_receive.h"
#include "tests/unit/simulated_target.h"
#include "tests/unit/switched_system.h"

namespace korvane::testing {

class LpcTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { out.SetLevel(2); }

  void TearDown() override {
    if (capturing_) {
      ::testing::internal::GetCapturedStdout();
      capturing_ = false;
    }
    system_.Reset();
    port_.Close();
    target_.reset();
    // The lines as made afresh, their wiring kept.
    lines_.BootEnableHeld = false;
    lines_.ModemLinesUnavailable = false;
    lines_.ChipLines.reset();
  }

  // For a table of cases that each need a target of their own: closes the
  // port and drops the target. The options stay; each case sets those it
  // depends on.
  void StartAfresh() {
    TearDown();
    SetUp();
  }

  // Opens the port on a pseudo-terminal with the boot ROM that korvane-sim's
  // `arguments` describe on the other side ("--part=LPC1768", faults). Its
  // flash holds old firmware (0x00), so a missing erase shows. The ROM
  // echoes a line at its end: a host that writes whole lines hears echo and
  // answer in one piece either way, and so a --replace covers the echo too.
  void StartTarget(const std::vector<std::string>& arguments) {
    sim::SimOptions options = SimArguments(arguments);
    options.echo_at_line_end = true;
    target_ = std::make_unique<SimulatedTarget>(std::move(options), 0x00);
    PortOptions port_options;
    port_options.SerialPortName = target_->Pty().SlavePath().c_str();
    port_options.BaudRateText = "115200";
    std::strcpy(options_.Oscillator.data(), "12000");
    ASSERT_FALSE(port_.Open(port_options).Failed());
    target_->AttachPort(port_.Descriptor());
    system_.Use(*target_);
  }

  // The image as LoadInputFiles leaves it: the buffer may be larger than the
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

  SimulatedTarget& Target() { return *target_; }
  sim::LpcBootRom& Rom() { return target_->Lpc(); }

  // The run's output, first: the port prints through it.
  korvane::Output out;
  // What the port and the target lines call: the real system until a
  // case's simulated target takes its place.
  SwitchedSystem system_;
  DownloadOptions options_;
  Image image_;
  SerialPort port_{out, system_};
  TargetLines lines_{system_, TargetLineOptions{}};
  RunFacts facts_;  // what a download notes, for the record

 private:
  bool capturing_ = false;
  std::unique_ptr<SimulatedTarget> target_;
};

// The table row korvane finds for the part the simulated ROM plays.
inline const LpcPartEntry* DetectedRow(const sim::LpcPart& part) {
  const LpcPartEntry* row = SearchLpcPartById(part.id);
  if (row != nullptr && row->CheckId2 != 0) {
    return SearchLpcPartByIds(part.id, part.two_words ? part.id2 : 0);
  }
  return row;
}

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
