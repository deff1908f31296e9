// A model of the ADuC70xx serial download loader (Analog Devices AN-724):
// autobaud on 0x08 answered by a 24-byte identification, then binary
// packets 07 0E N cmd addr[4] data checksum, each answered ACK (0x06) or
// NAK (0x07). The part's flash (62 KiB on ADuC702x) at 0x80000, mirrored
// at 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/aduc_parts.h"
#include "sim/fault_plan.h"
#include "sim/target.h"
#include "sim/transcript.h"

namespace korvane::sim {

inline constexpr std::uint8_t kAducAck = 0x06;
inline constexpr std::uint8_t kAducNak = 0x07;
inline constexpr std::uint32_t kAducFlashBase = 0x80000;
inline constexpr std::uint32_t kAducFlashBytes = 62 * 1024;  // ADuC702x
inline constexpr std::uint32_t kAducPageBytes = 512;
inline constexpr std::size_t kAducIdLength = 24;

// (?) The run packet's address: 0 jumps to the user code, 1 resets.
inline constexpr std::uint32_t kAducRunUserCode = 0;
inline constexpr std::uint32_t kAducRunReset = 1;

// (?) Verify packets carry every data byte rotated left by this many bits.
inline constexpr unsigned kAducVerifyRotation = 3;

[[nodiscard]] constexpr std::uint8_t AducVerifyByte(std::uint8_t flash_byte) {
  return static_cast<std::uint8_t>((flash_byte << kAducVerifyRotation) |
                                   (flash_byte >> (8 - kAducVerifyRotation)));
}

class AducLoader final : public Target {
 public:
  // `product` names a part of AllAducParts(); any other name gets the
  // ADuC702x flash and no speed limit.
  AducLoader(std::string product, const FaultPlan& faults, Transcript& transcript,
             AnswerSink& sink);

  // Where the loader learns the host's line rate, for parts whose autobaud
  // has a limit. Without it every rate is taken.
  void SetLineBaud(std::function<std::uint32_t()> baud) { line_baud_ = std::move(baud); }

  void BeginSession() override;
  void Reset() override;
  void Receive(std::span<const std::uint8_t> bytes) override;
  std::vector<std::string> EndSession() override;

  [[nodiscard]] std::vector<std::uint8_t> FlashContents() const override { return flash_; }
  [[nodiscard]] std::uint32_t FlashBase() const override { return kAducFlashBase; }
  void LoadFlash(std::span<const std::uint8_t> contents) override;
  [[nodiscard]] bool FlashOffsetOf(std::uint32_t address, std::size_t& offset) const override;
  [[nodiscard]] std::string Name() const override { return product_; }

  // The 24 bytes sent after 0x08.
  [[nodiscard]] std::string Identification() const;

 private:
  enum class Phase { kWaitSync, kStart1, kStart2, kLength, kBody, kChecksum, kRunning };

  void OnByte(std::uint8_t byte);
  void OnPacket(std::uint8_t length, std::uint8_t checksum);
  bool Execute(char command, std::uint32_t address, std::span<const std::uint8_t> data);

  std::string product_;
  std::uint32_t flash_kib_ = kAducFlashBytes / 1024;
  std::uint32_t max_baud_ = 0;
  std::function<std::uint32_t()> line_baud_;
  const FaultPlan& faults_;
  Transcript& transcript_;
  AnswerSink& sink_;
  std::vector<std::uint8_t> flash_;

  std::uint32_t session_ = 0;
  Phase phase_ = Phase::kWaitSync;
  std::uint8_t length_ = 0;
  std::vector<std::uint8_t> body_;
  std::uint32_t syncs_ignored_ = 0;
  std::uint32_t packets_ = 0;
  std::uint32_t acks_ = 0;
  std::uint32_t naks_ = 0;
  std::uint32_t writes_ = 0;
  std::uint64_t bytes_written_ = 0;
  bool mass_erased_ = false;
  bool synchronised_ = false;
  bool protected_ = false;
  std::string run_;
};

}  // namespace korvane::sim
