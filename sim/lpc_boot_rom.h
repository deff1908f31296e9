// A model of the NXP LPC boot ROM's UART ISP handler, as the user manuals'
// ISP chapters describe it: autobaud on "?", the "Synchronized" and crystal
// handshake, echoed command lines with decimal result codes, and the
// UU-encoded (LPC8xx: raw) data phases of "W" and "R". The lines come from
// LpcLineReader, the commands are carried out by LpcCommandInterpreter, and
// LpcRomStatistics counts what happened; this is the session and its phases.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/lpc_command_interpreter.h"
#include "sim/lpc_line_reader.h"
#include "sim/lpc_memory.h"
#include "sim/lpc_rom_statistics.h"
#include "sim/part_catalog.h"
#include "sim/target.h"
#include "sim/transcript.h"
#include "sim/undocumented_behaviour.h"

namespace korvane::sim {

class LpcBootRom final : public Target {
 public:
  LpcBootRom(const LpcPart& part, const FaultPlan& faults, Transcript& transcript,
             AnswerSink& sink, std::optional<Crp> forced_crp = std::nullopt);

  void BeginSession() override;
  void Reset() override;
  void Receive(std::span<const std::uint8_t> bytes) override;
  std::vector<std::string> EndSession() override;
  [[nodiscard]] bool ReadsLines() const override;

  [[nodiscard]] std::vector<std::uint8_t> FlashContents() const override;
  [[nodiscard]] std::uint32_t FlashBase() const override;
  void LoadFlash(std::span<const std::uint8_t> contents) override;
  [[nodiscard]] bool FlashOffsetOf(std::uint32_t address, std::size_t& offset) const override;
  [[nodiscard]] std::string Name() const override;

  void SetEchoTiming(EchoTiming timing) { reader_.SetTiming(timing); }
  // The baud rate the host set on the line, for the faults that depend on it.
  void SetLineBaud(std::function<std::uint32_t()> line_baud) { line_baud_ = std::move(line_baud); }
  // Which answer the ROM gives where the manuals are silent.
  void SetUndocumentedBehaviour(const UndocumentedBehaviour& behaviour);

  [[nodiscard]] const LpcMemory& Memory() const { return memory_; }
  [[nodiscard]] bool UserCodeValid() const;
  // This session's counts so far.
  [[nodiscard]] const LpcRomStatistics& Statistics() const { return statistics_; }

 private:
  // kStopped: data written into the ROM's own variables or stack has
  // wrecked it; it answers nothing until the next reset.
  enum class Phase { kWaitSync, kWaitConfirm, kWaitCrystal, kCommand, kWriteData, kReadData,
                     kRunning, kStopped };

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

  // Code read protection as the flash holds it (or as forced) at a reset.
  [[nodiscard]] Crp CrpAtReset() const;
  void EnterBootLoader(Crp crp);
  void OnByte(std::uint8_t byte);
  [[nodiscard]] LineKind KindOfNextLine() const;
  void OnLine(const std::string& line, bool overlong);
  void OnCommandLine(const std::string& line, bool overlong);
  void OnWriteDataLine(const std::string& line);
  void OnChecksumLine(const std::string& line);
  void OnReadAcknowledge(const std::string& line);
  void OnRawWriteByte(std::uint8_t byte);
  [[nodiscard]] bool ChecksumDue() const;
  void StartTransfer(Phase phase, std::uint32_t address, std::uint32_t count);
  // `echo`: the echo of the host's acknowledge, when it goes out in one
  // piece with the next group.
  void SendReadGroup(std::string_view echo = {});
  [[nodiscard]] std::uint8_t ReadForReadCommand(std::uint32_t address) const;
  // The data of "W" lands in [address, address + count): false, and the ROM
  // stopped, when that is RAM the ROM itself uses.
  [[nodiscard]] bool DataLandsSafely(std::uint32_t address, std::size_t count);
  void FinishWrite();
  void Send(std::string_view tag, std::string_view bytes) { sink_.Answer(tag, bytes); }

  LpcPart part_;
  const FamilyTraits& traits_;
  LpcMemory memory_;
  const FaultPlan& faults_;
  Transcript& transcript_;
  AnswerSink& sink_;
  std::optional<Crp> forced_crp_;
  LpcRomStatistics statistics_;
  LpcLineReader reader_;
  LpcCommandInterpreter interpreter_;
  UndocumentedBehaviour undocumented_;

  // Session state.
  std::uint32_t session_ = 0;
  Phase phase_ = Phase::kWaitSync;
  Transfer transfer_;
  std::uint32_t syncs_ignored_ = 0;
  std::function<std::uint32_t()> line_baud_;
  std::uint64_t characters_received_ = 0;  // this session, for the erratum fault
  std::uint32_t checksums_seen_ = 0;
  std::uint32_t data_lines_seen_ = 0;  // for --corrupt-line
  std::uint32_t read_groups_sent_ = 0;  // R: checksummed groups sent, resends included
};

}  // namespace korvane::sim
