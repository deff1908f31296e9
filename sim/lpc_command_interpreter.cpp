#include "sim/lpc_command_interpreter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace korvane::sim {
namespace {

constexpr std::uint32_t kUnlockCode = 23130;
// "W" into RAM needs no unlock: the manuals list CMD_LOCKED only for erase,
// copy and go. Flip this to lock it too.
constexpr bool kWriteToRamNeedsUnlock = false;
// Baud rates the "B" command accepts. (?)
constexpr std::uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400};

// ARM7 parts whose boot ROM has no read-serial-number command ("N"): the
// older LPC2119/2129/2292/2294 and every LPC23xx/24xx (UM10237). They answer
// it as an unknown command.
bool HasSerialNumberCommand(const LpcPart& part) {
  if (part.family != Family::kLpc2xxx) return true;
  const std::string_view product = part.product;
  for (std::string_view without : {"2119", "2129", "2292", "2294"}) {
    if (product.starts_with(without)) return false;
  }
  return !product.starts_with("23") && !product.starts_with("24");
}

// Flashless parts answer only part of the command set, anything else with
// INVALID_COMMAND: LPC18xx/43xx (UM10503 Table 34) and LPC24xx (UM10237
// Table 631).
constexpr std::string_view kFlashlessTwoBankFamilyCommands = "UBAWRGJKN";
constexpr std::string_view kFlashlessLpc24xxCommands = "UBAWRGJKM";

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view text) {
  std::uint32_t value = 0;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value, 10);
  if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
  return value;
}

// A result code and the result lines behind it.
IspReply Answer(IspResult code, std::string extra) {
  IspReply reply;
  reply.code = code;
  reply.extra = std::move(extra);
  return reply;
}

IspReply Refused(IspResult code) { return Answer(code, {}); }

IspReply Accepted(std::string extra = {}) { return Answer(IspResult::kSuccess, std::move(extra)); }

}  // namespace

Crp CrpOfWord(std::uint32_t word) {
  switch (word) {
    case 0x12345678u: return Crp::kCrp1;
    case 0x87654321u: return Crp::kCrp2;
    case 0x43218765u: return Crp::kCrp3;
    case 0x4E697370u: return Crp::kNoIsp;
    default: return Crp::kNone;
  }
}

std::string_view CrpName(Crp crp) {
  switch (crp) {
    case Crp::kCrp1: return "CRP1";
    case Crp::kCrp2: return "CRP2";
    case Crp::kCrp3: return "CRP3";
    case Crp::kNoIsp: return "NO_ISP";
    case Crp::kNone: break;
  }
  return "none";
}

LpcCommandInterpreter::LpcCommandInterpreter(const LpcPart& part, LpcMemory& memory,
                                             const FaultPlan& faults, Transcript& transcript,
                                             LpcRomStatistics& statistics)
    : part_(part),
      traits_(TraitsOf(part.family)),
      copy_rules_(CopyRulesOf(part)),
      memory_(memory),
      faults_(faults),
      transcript_(transcript),
      statistics_(statistics),
      blank_check_sees_boot_rom_(traits_.blank_check_sees_boot_rom) {}

void LpcCommandInterpreter::SetUndocumentedBehaviour(const UndocumentedBehaviour& behaviour) {
  go_below_overlay_ = behaviour.go_below_overlay;
  switch (behaviour.blank_check_sector_0) {
    case BottomView::kFamilyDefault:
      blank_check_sees_boot_rom_ = traits_.blank_check_sees_boot_rom;
      break;
    case BottomView::kBootRom:
      blank_check_sees_boot_rom_ = true;
      break;
    case BottomView::kFlash:
      blank_check_sees_boot_rom_ = false;
      break;
  }
}

bool LpcCommandInterpreter::HasCommand(char command) const {
  if (memory_.Geometry().bank_count == 0) {
    const std::string_view commands =
        traits_.two_banks ? kFlashlessTwoBankFamilyCommands : kFlashlessLpc24xxCommands;
    return commands.find(command) != std::string_view::npos;
  }
  if (command == 'N') return HasSerialNumberCommand(part_);
  // "S" sets the boot bank of the two-bank families; the others lack it.
  if (command == 'S') return traits_.two_banks;
  return true;
}

void LpcCommandInterpreter::BeginSession() {
  std::fill(command_counts_.begin(), command_counts_.end(), 0);
}

void LpcCommandInterpreter::Reset(Crp crp) {
  unlocked_ = false;
  crp_ = crp;
  // The active boot bank is a setting kept in flash: a reset keeps it.
  prepared_.assign(memory_.Geometry().bank_count,
                   std::vector<bool>(memory_.SectorCount(), false));
}

std::optional<IspResult> LpcCommandInterpreter::InjectedFailure(char command) {
  const auto index = static_cast<unsigned char>(command);
  if (index >= command_counts_.size()) return std::nullopt;
  const std::uint32_t count = ++command_counts_[index];
  for (const CommandFailure& failure : faults_.failures) {
    if (failure.command == command && (failure.occurrence == 0 || failure.occurrence == count)) {
      return static_cast<IspResult>(failure.code);
    }
  }
  return std::nullopt;
}

IspReply LpcCommandInterpreter::Execute(char command,
                                        const std::vector<std::string_view>& arguments) {
  if (!HasCommand(command)) return Refused(IspResult::kInvalidCommand);
  if (command == 'G') return Go(arguments);
  Numbers p;
  for (std::string_view argument : arguments) {
    auto value = ParseDecimal(argument);
    if (!value) return Refused(IspResult::kParamError);
    p.push_back(*value);
  }
  auto expect = [&](std::size_t count) { return p.size() == count; };
  switch (command) {
    case 'U':
      return Unlock(p);
    case 'A': {
      if (!expect(1) || p[0] > 1) return Refused(IspResult::kParamError);
      IspReply reply = Accepted();
      reply.echo = p[0] == 1;
      return reply;
    }
    case 'B':
      return SetBaudRate(p);
    case 'K':
      if (!expect(0)) return Refused(IspResult::kParamError);
      // Two number lines (?) minor first, as the manuals' byte order reads.
      return Accepted(std::to_string(traits_.boot_version_minor) + "\r\n" +
                      std::to_string(traits_.boot_version_major) + "\r\n");
    case 'J': {
      if (!expect(0)) return Refused(IspResult::kParamError);
      std::string lines = std::to_string(part_.id) + "\r\n";
      if (part_.two_words) lines += std::to_string(part_.id2) + "\r\n";
      return Accepted(lines);
    }
    case 'N': {
      if (!expect(0)) return Refused(IspResult::kParamError);
      // A serial number made from the part ID, so parts differ but tests can
      // recompute it: word i is id * 2654435761 + i * 40503 + 1 (mod 2^32).
      std::string lines;
      for (std::uint32_t i = 0; i < 4; ++i) {
        lines += std::to_string(part_.id * 2654435761u + i * 40503u + 1) + "\r\n";
      }
      return Accepted(lines);
    }
    case 'P':
      return Prepare(p);
    case 'E':
      return Erase(p);
    case 'I':
      return BlankCheck(p);
    case 'W':
      return WriteToRam(p);
    case 'R':
      return ReadMemory(p);
    case 'C':
      return Copy(p);
    case 'M':
      return Compare(p);
    case 'S':
      return SetBootBank(p);
    default:
      return Refused(IspResult::kInvalidCommand);
  }
}

IspReply LpcCommandInterpreter::Unlock(const Numbers& p) {
  if (p.size() != 1) return Refused(IspResult::kParamError);
  if (p[0] != kUnlockCode) return Refused(IspResult::kInvalidCode);
  unlocked_ = true;
  return Accepted();
}

IspReply LpcCommandInterpreter::SetBaudRate(const Numbers& p) {
  if (p.size() != 2) return Refused(IspResult::kParamError);
  if (std::find(std::begin(kBaudRates), std::end(kBaudRates), p[0]) == std::end(kBaudRates)) {
    return Refused(IspResult::kInvalidBaudRate);
  }
  if (p[1] != 1 && p[1] != 2) return Refused(IspResult::kInvalidStopBit);
  // The pseudo-terminal carries any rate; the host switches its side.
  transcript_.Record("baud", std::to_string(p[0]) + " stop=" + std::to_string(p[1]));
  return Accepted();
}

IspResult LpcCommandInterpreter::CheckSectors(const Numbers& p, std::uint32_t& bank) const {
  const std::size_t wanted = traits_.two_banks ? 3 : 2;
  if (p.size() != wanted) return IspResult::kParamError;
  bank = traits_.two_banks ? p[2] : 0;
  if (bank >= memory_.Geometry().bank_count) return IspResult::kInvalidSector;
  if (p[0] > p[1] || p[1] >= memory_.SectorCount()) return IspResult::kInvalidSector;
  return IspResult::kSuccess;
}

IspReply LpcCommandInterpreter::Prepare(const Numbers& p) {
  std::uint32_t bank = 0;
  if (IspResult code = CheckSectors(p, bank); code != IspResult::kSuccess) return Refused(code);
  for (std::uint32_t sector = p[0]; sector <= p[1]; ++sector) prepared_[bank][sector] = true;
  return Accepted();
}

IspReply LpcCommandInterpreter::Erase(const Numbers& p) {
  std::uint32_t bank = 0;
  if (IspResult code = CheckSectors(p, bank); code != IspResult::kSuccess) return Refused(code);
  if (!unlocked_) return Refused(IspResult::kCmdLocked);
  const bool all = p[0] == 0 && p[1] + 1 == memory_.SectorCount();
  // CRP2 (and CRP1 for sector 0) allow only the erase of every sector.
  if ((crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3 || (crp_ == Crp::kCrp1 && p[0] == 0)) && !all) {
    return Refused(IspResult::kCodeReadProtectionEnabled);
  }
  for (std::uint32_t sector = p[0]; sector <= p[1]; ++sector) {
    if (!prepared_[bank][sector]) return Refused(IspResult::kSectorNotPrepared);
  }
  memory_.EraseSectors(bank, p[0], p[1]);
  statistics_.sectors_erased += p[1] - p[0] + 1;
  // A successful erase protects the sectors again.
  for (auto& sectors : prepared_) std::fill(sectors.begin(), sectors.end(), false);
  return Accepted();
}

IspReply LpcCommandInterpreter::BlankCheck(const Numbers& p) {
  std::uint32_t bank = 0;
  if (IspResult code = CheckSectors(p, bank); code != IspResult::kSuccess) return Refused(code);
  if (ReadProtected()) return Refused(IspResult::kCodeReadProtectionEnabled);
  auto non_blank = memory_.BlankCheck(bank, p[0], p[1], blank_check_sees_boot_rom_);
  if (!non_blank) return Accepted();
  return Answer(IspResult::kSectorNotBlank,
                std::to_string(non_blank->offset) + "\r\n" + std::to_string(non_blank->word) + "\r\n");
}

IspReply LpcCommandInterpreter::WriteToRam(const Numbers& p) {
  if (p.size() != 2) return Refused(IspResult::kParamError);
  if (kWriteToRamNeedsUnlock && !unlocked_) return Refused(IspResult::kCmdLocked);
  const std::uint32_t address = p[0];
  const std::uint32_t count = p[1];
  if (address % 4 != 0) return Refused(IspResult::kAddrError);
  if (count % 4 != 0) return Refused(IspResult::kCountError);
  if (!memory_.InRam(address, count == 0 ? 1 : count)) return Refused(IspResult::kAddrNotMapped);
  if (crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3 ||
      (crp_ == Crp::kCrp1 && address < Crp1WriteFloorOf(part_))) {
    return Refused(IspResult::kCodeReadProtectionEnabled);
  }
  // Data bound for the ROM's own variables or stack is accepted here; the
  // ROM stops answering once it lands (LpcBootRom's data phase).
  ++statistics_.writes;
  IspReply reply = Accepted();
  reply.next = AfterCommand::kWriteData;
  reply.address = address;
  reply.count = count;
  return reply;
}

IspReply LpcCommandInterpreter::ReadMemory(const Numbers& p) {
  if (p.size() != 2) return Refused(IspResult::kParamError);
  const std::uint32_t address = p[0];
  const std::uint32_t count = p[1];
  if (address % 4 != 0) return Refused(IspResult::kAddrError);
  if (count % 4 != 0) return Refused(IspResult::kCountError);
  if (!memory_.IsMapped(address, count == 0 ? 1 : count)) {
    return Refused(IspResult::kAddrNotMapped);
  }
  if (ReadProtected()) return Refused(IspResult::kCodeReadProtectionEnabled);
  IspReply reply = Accepted();
  reply.next = AfterCommand::kReadData;
  reply.address = address;
  reply.count = count;
  return reply;
}

IspReply LpcCommandInterpreter::Copy(const Numbers& p) {
  if (p.size() != 3) return Refused(IspResult::kParamError);
  if (!unlocked_) return Refused(IspResult::kCmdLocked);
  const std::uint32_t flash = p[0];
  const std::uint32_t ram = p[1];
  const std::uint32_t count = p[2];
  if (crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3) {
    return Refused(IspResult::kCodeReadProtectionEnabled);
  }
  if (flash % copy_rules_.flash_alignment != 0) return Refused(IspResult::kDstAddrError);
  if (ram % 4 != 0) return Refused(IspResult::kSrcAddrError);
  if (!copy_rules_.Allows(count)) return Refused(IspResult::kCountError);
  const auto spot = memory_.LocateFlash(flash, count);
  if (!spot) return Refused(IspResult::kDstAddrNotMapped);
  if (!memory_.InRam(ram, count)) return Refused(IspResult::kSrcAddrNotMapped);
  const std::uint32_t first = memory_.SectorOf(spot->offset);
  const std::uint32_t last = memory_.SectorOf(spot->offset + count - 1);
  if (crp_ == Crp::kCrp1 && first == 0) return Refused(IspResult::kCodeReadProtectionEnabled);
  for (std::uint32_t sector = first; sector <= last; ++sector) {
    if (!prepared_[spot->bank][sector]) return Refused(IspResult::kSectorNotPrepared);
  }
  std::vector<std::uint8_t> bytes(count);
  for (std::uint32_t i = 0; i < count; ++i) bytes[i] = memory_.ReadRam(ram + i);
  if (memory_.Program(*spot, bytes)) {
    RecordViolation(statistics_, transcript_,
                    "C " + Hex32(flash) + "+" + std::to_string(count) +
                        " programs ECC words a second time without an erase");
  }
  ++statistics_.copies;
  statistics_.bytes_copied += count;
  for (auto& sectors : prepared_) std::fill(sectors.begin(), sectors.end(), false);
  return Accepted();
}

IspReply LpcCommandInterpreter::Compare(const Numbers& p) {
  if (p.size() != 3) return Refused(IspResult::kParamError);
  const std::uint32_t first = p[0];
  const std::uint32_t second = p[1];
  const std::uint32_t count = p[2];
  if (first % 4 != 0 || second % 4 != 0) return Refused(IspResult::kAddrError);
  if (count % 4 != 0) return Refused(IspResult::kCountError);
  if (!memory_.IsMapped(first, count == 0 ? 1 : count) ||
      !memory_.IsMapped(second, count == 0 ? 1 : count)) {
    return Refused(IspResult::kAddrNotMapped);
  }
  if (ReadProtected()) return Refused(IspResult::kCodeReadProtectionEnabled);
  ++statistics_.compares;
  for (std::uint32_t offset = 0; offset < count; offset += 4) {
    if (memory_.ReadIspWord(first + offset) != memory_.ReadIspWord(second + offset)) {
      ++statistics_.compare_failures;
      return Answer(IspResult::kCompareError, std::to_string(offset) + "\r\n");
    }
  }
  return Accepted();
}

IspReply LpcCommandInterpreter::Go(const std::vector<std::string_view>& arguments) {
  if (arguments.size() != 2) return Refused(IspResult::kParamError);
  auto address = ParseDecimal(arguments[0]);
  if (!address) return Refused(IspResult::kParamError);
  const std::string_view mode = arguments[1];
  if (mode != "T" && !(mode == "A" && traits_.arm_mode_allowed)) {
    return Refused(IspResult::kParamError);
  }
  if (!unlocked_) return Refused(IspResult::kCmdLocked);
  if (ReadProtected()) return Refused(IspResult::kCodeReadProtectionEnabled);
  // The address must be on a word boundary, in either mode (UM10237 Table
  // 637, UM10360 "Go"); Thumb code at a half-word cannot be started by "G".
  if (*address % 4 != 0) return Refused(IspResult::kAddrError);
  if (!memory_.IsMapped(*address, 4)) return Refused(IspResult::kAddrNotMapped);

  // Below 0x200 on Cortex-M the boot ROM's own vectors lie over the flash
  // (?): the ROM may run the code, refuse, or jump into its overlay.
  const bool in_overlay = !traits_.arm_mode_allowed && *address < traits_.boot_rom_overlay;
  if (in_overlay && go_below_overlay_ == GoBelowOverlay::kRefused) {
    return Refused(IspResult::kAddrError);
  }
  const bool valid = memory_.UserCodeValid(boot_bank_);
  IspReply reply = Accepted();
  reply.next = AfterCommand::kRun;
  reply.go = Hex32(*address) + " " + std::string(mode) + " valid=" + (valid ? "1" : "0");
  if (in_overlay && go_below_overlay_ == GoBelowOverlay::kOverlay) {
    reply.go += " overlay";
  }
  statistics_.go = reply.go;
  return reply;
}

IspReply LpcCommandInterpreter::SetBootBank(const Numbers& p) {
  // UM10503 "Set active boot flash bank": refused under CRP1 to CRP3.
  if (ReadProtected()) return Refused(IspResult::kCodeReadProtectionEnabled);
  if (p.size() != 1) return Refused(IspResult::kParamError);
  // A persistent setting, refused under CRP1 to CRP3 (UM10503 §46.7.15).
  if (ReadProtected()) return Refused(IspResult::kCodeReadProtectionEnabled);
  // It chooses between two banks: a part with bank A only (the 512 KiB
  // "...2" parts) has no bank to set (?) PARAM_ERROR, the code the manual
  // gives for a bank that is not there.
  if (memory_.Geometry().bank_count < 2 || p[0] > 1) return Refused(IspResult::kParamError);
  boot_bank_ = p[0];
  transcript_.Record("bootbank", std::to_string(boot_bank_));
  return Accepted();
}

}  // namespace korvane::sim
