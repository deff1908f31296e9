// A model of the NXP LPC boot ROM's UART ISP handler, as the user manuals'
// ISP chapters describe it: autobaud on "?", the "Synchronized" and crystal
// handshake, echoed command lines with decimal result codes, the UU-encoded
// (LPC8xx: raw) data phases of "W" and "R", and the rules for unlock,
// prepare, copy, compare and go on the part's NOR flash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/lpc_memory.h"
#include "sim/part_catalog.h"
#include "sim/target.h"
#include "sim/transcript.h"

namespace korvane::sim {

// The boot ROM's result codes (ISP "Return codes" table).
enum class IspResult : std::uint32_t {
  kSuccess = 0,
  kInvalidCommand = 1,
  kSrcAddrError = 2,
  kDstAddrError = 3,
  kSrcAddrNotMapped = 4,
  kDstAddrNotMapped = 5,
  kCountError = 6,
  kInvalidSector = 7,
  kSectorNotBlank = 8,
  kSectorNotPrepared = 9,
  kCompareError = 10,
  kBusy = 11,
  kParamError = 12,
  kAddrError = 13,
  kAddrNotMapped = 14,
  kCmdLocked = 15,
  kInvalidCode = 16,
  kInvalidBaudRate = 17,
  kInvalidStopBit = 18,
  kCodeReadProtectionEnabled = 19,
};

// Code read protection, from the word at flash offset 0x2FC at reset.
enum class Crp : std::uint8_t { kNone, kCrp1, kCrp2, kCrp3, kNoIsp };
[[nodiscard]] Crp CrpOfWord(std::uint32_t word);
[[nodiscard]] std::string_view CrpName(Crp crp);

// When the ROM echoes the characters of a line: as each one arrives (what
// the UART-driven ROM does), or all at once when the line ends (a one-wire
// line, where the target must not talk while the host sends).
enum class EchoTiming : std::uint8_t { kAsReceived, kAtLineEnd };

class LpcBootRom final : public Target {
 public:
  LpcBootRom(const LpcPart& part, const FaultPlan& faults, Transcript& transcript,
             AnswerSink& sink, std::optional<Crp> forced_crp = std::nullopt);

  void BeginSession() override;
  void Receive(std::span<const std::uint8_t> bytes) override;
  std::vector<std::string> EndSession() override;

  [[nodiscard]] std::vector<std::uint8_t> FlashContents() const override;
  [[nodiscard]] std::uint32_t FlashBase() const override;
  void LoadFlash(std::span<const std::uint8_t> contents) override;
  [[nodiscard]] bool FlashOffsetOf(std::uint32_t address, std::size_t& offset) const override;
  [[nodiscard]] std::string Name() const override;

  void SetEchoTiming(EchoTiming timing) { echo_timing_ = timing; }

  [[nodiscard]] const LpcMemory& Memory() const { return memory_; }
  [[nodiscard]] bool UserCodeValid() const;

 private:
  enum class Phase { kWaitSync, kWaitConfirm, kWaitCrystal, kCommand, kWriteData, kReadData,
                     kRunning };

  struct Reply {
    IspResult code = IspResult::kSuccess;
    std::string extra;  // result lines after the code line
  };

  struct Transfer {
    std::uint32_t address = 0;
    std::uint32_t total = 0;
    std::uint32_t done = 0;               // bytes accepted (W) or acknowledged (R)
    std::vector<std::uint8_t> pending;    // W: bytes since the last accepted checksum
    std::uint32_t lines = 0;              // lines since the last checksum
    std::uint32_t group_bytes = 0;        // R: bytes of the group awaiting OK
    std::uint32_t line_count = 0;         // W: all data lines
    std::uint32_t checksums = 0;
    std::uint32_t resends = 0;
  };

  struct Stats {
    std::uint32_t commands = 0;
    std::uint32_t refused = 0;
    std::uint32_t sectors_erased = 0;
    std::uint32_t writes = 0;
    std::uint64_t bytes_written = 0;
    std::uint32_t copies = 0;
    std::uint64_t bytes_copied = 0;
    std::uint32_t compares = 0;
    std::uint32_t compare_failures = 0;
    std::uint32_t resends = 0;
    std::uint32_t violations = 0;
    bool synchronised = false;
    std::string crystal;
    std::optional<std::string> go;
  };

  void OnByte(std::uint8_t byte);
  void OnLine(const std::string& line, bool overlong);
  void OnCommandLine(const std::string& line, bool overlong);
  void OnWriteDataLine(const std::string& line);
  void OnChecksumLine(const std::string& line);
  void OnReadAcknowledge(const std::string& line);
  void OnRawWriteByte(std::uint8_t byte);
  // True while the characters of the line being received go back one by
  // one as they arrive.
  [[nodiscard]] bool EchoesAsReceived() const;
  void EchoCharacter(std::uint8_t byte);
  void EchoLineEnd();
  // The echo an answer begins with, unless it went out as the line arrived.
  [[nodiscard]] std::string LineEcho(const std::string& line) const;
  [[nodiscard]] bool ChecksumDue() const;
  void SendReadGroup();
  void FinishWrite();

  Reply Execute(char command, const std::vector<std::string_view>& arguments);
  Reply Unlock(const std::vector<std::uint32_t>& p);
  Reply Prepare(const std::vector<std::uint32_t>& p);
  Reply Erase(const std::vector<std::uint32_t>& p);
  Reply BlankCheck(const std::vector<std::uint32_t>& p);
  Reply WriteToRam(const std::vector<std::uint32_t>& p);
  Reply ReadMemory(const std::vector<std::uint32_t>& p);
  Reply Copy(const std::vector<std::uint32_t>& p);
  Reply Compare(const std::vector<std::uint32_t>& p);
  Reply Go(const std::vector<std::string_view>& arguments);
  Reply SetBootBank(const std::vector<std::uint32_t>& p);
  Reply SetBaudRate(const std::vector<std::uint32_t>& p);

  // Sector arguments "s e" (two-bank families: "s e bank"); kSuccess or the
  // refusal.
  IspResult CheckSectors(const std::vector<std::uint32_t>& p, std::uint32_t& bank) const;
  bool ReadProtected() const { return crp_ == Crp::kCrp1 || crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3; }
  std::optional<IspResult> InjectedFailure(char command);
  void Send(std::string_view tag, std::string_view bytes) { sink_.Answer(tag, bytes); }
  void Violation(const std::string& what);

  LpcPart part_;
  const FamilyTraits& traits_;
  CopyRules copy_rules_;
  LpcMemory memory_;
  const FaultPlan& faults_;
  Transcript& transcript_;
  AnswerSink& sink_;
  std::optional<Crp> forced_crp_;

  // Session state.
  std::uint32_t session_ = 0;
  Phase phase_ = Phase::kWaitSync;
  std::string line_;
  bool overlong_ = false;
  bool after_cr_ = false;  // an LF right after a CR belongs to the same line end
  bool echo_ = true;
  bool unlocked_ = false;
  Crp crp_ = Crp::kNone;
  std::uint32_t boot_bank_ = 0;
  std::vector<std::vector<bool>> prepared_;
  Transfer transfer_;
  std::string pending_go_;  // recorded after the command line itself
  Stats stats_;
  std::uint32_t syncs_ignored_ = 0;
  std::uint32_t data_echoes_ = 0;
  bool corrupt_line_echo_ = false;  // the data line being echoed gets the fault
  EchoTiming echo_timing_ = EchoTiming::kAsReceived;
  std::uint32_t checksums_seen_ = 0;
  std::vector<std::uint32_t> command_counts_ = std::vector<std::uint32_t>(128, 0);
};

}  // namespace korvane::sim
