// The ISP commands of the LPC boot ROM as the NXP user manuals' ISP chapters
// describe them: unlock, echo, baud rate, boot code version, part ID, serial
// number, prepare, erase, blank check, write to RAM, read memory, copy,
// compare, go and (LPC18xx/43xx) the boot bank, with the rules and result
// codes each has on the part's NOR flash under code read protection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/lpc_memory.h"
#include "sim/lpc_rom_statistics.h"
#include "sim/part_catalog.h"
#include "sim/transcript.h"
#include "sim/undocumented_behaviour.h"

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

// What an accepted command leaves the ROM to do once its "0" line is out.
enum class AfterCommand : std::uint8_t { kNothing, kWriteData, kReadData, kRun };

struct IspReply {
  IspResult code = IspResult::kSuccess;
  std::string extra;  // result lines after the code line
  AfterCommand next = AfterCommand::kNothing;
  std::uint32_t address = 0;  // data phases: where, and how many bytes
  std::uint32_t count = 0;
  std::string go;             // kRun: "ADDRESS MODE valid=V"
  std::optional<bool> echo;   // "A": echo from now on
};

class LpcCommandInterpreter {
 public:
  LpcCommandInterpreter(const LpcPart& part, LpcMemory& memory, const FaultPlan& faults,
                        Transcript& transcript, LpcRomStatistics& statistics);

  // The --fail counts from 0.
  void BeginSession();
  // A reset: locked, nothing prepared, boot bank 0, `crp` in force.
  void Reset(Crp crp);

  // The --fail fault: the result code this command is answered with instead
  // of being carried out, if it is to fail now.
  [[nodiscard]] std::optional<IspResult> InjectedFailure(char command);
  [[nodiscard]] IspReply Execute(char command, const std::vector<std::string_view>& arguments);

  [[nodiscard]] std::uint32_t BootBank() const { return boot_bank_; }

  // Where the manuals are silent: here, what the blank check of sector 0
  // sees.
  void SetUndocumentedBehaviour(const UndocumentedBehaviour& behaviour);

 private:
  using Numbers = std::vector<std::uint32_t>;

  // The part has this command at all (flashless parts lack some).
  [[nodiscard]] bool HasCommand(char command) const;
  IspReply Unlock(const Numbers& p);
  IspReply Prepare(const Numbers& p);
  IspReply Erase(const Numbers& p);
  IspReply BlankCheck(const Numbers& p);
  IspReply WriteToRam(const Numbers& p);
  IspReply ReadMemory(const Numbers& p);
  IspReply Copy(const Numbers& p);
  IspReply Compare(const Numbers& p);
  IspReply Go(const std::vector<std::string_view>& arguments);
  IspReply SetBootBank(const Numbers& p);
  IspReply SetBaudRate(const Numbers& p);

  // Sector arguments "s e" (two-bank families: "s e bank"); kSuccess or the
  // refusal.
  IspResult CheckSectors(const Numbers& p, std::uint32_t& bank) const;
  [[nodiscard]] bool ReadProtected() const {
    return crp_ == Crp::kCrp1 || crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3;
  }

  LpcPart part_;
  const FamilyTraits& traits_;
  CopyRules copy_rules_;
  LpcMemory& memory_;
  const FaultPlan& faults_;
  Transcript& transcript_;
  LpcRomStatistics& statistics_;

  bool unlocked_ = false;
  Crp crp_ = Crp::kNone;
  std::uint32_t boot_bank_ = 0;
  bool blank_check_sees_boot_rom_;
  GoBelowOverlay go_below_overlay_ = GoBelowOverlay::kRuns;
  std::vector<std::vector<bool>> prepared_;
  std::vector<std::uint32_t> command_counts_ = std::vector<std::uint32_t>(128, 0);
};

}  // namespace korvane::sim
