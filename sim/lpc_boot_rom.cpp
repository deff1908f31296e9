#include "sim/lpc_boot_rom.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <utility>

#include "sim/uu_codec.h"

namespace korvane::sim {
namespace {

// The ROM's command line buffer; longer lines are cut and refused. (?)
constexpr std::size_t kMaxLineLength = 100;
constexpr std::uint32_t kUnlockCode = 23130;
constexpr std::uint32_t kCrpWordOffset = 0x2FC;
// UU data: a checksum line after every 20 data lines and after the last.
constexpr std::uint32_t kLinesPerChecksum = 20;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
// "W" into RAM needs no unlock: the manuals list CMD_LOCKED only for erase,
// copy and go. Flip this to lock it too.
constexpr bool kWriteToRamNeedsUnlock = false;
// Baud rates the "B" command accepts. (?)
constexpr std::uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400};

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string CodeLine(IspResult code) { return std::to_string(static_cast<unsigned>(code)) + "\r\n"; }

std::optional<std::uint32_t> ParseDecimal(std::string_view text) {
  std::uint32_t value = 0;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value, 10);
  if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
  return value;
}

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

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

LpcBootRom::LpcBootRom(const LpcPart& part, const FaultPlan& faults, Transcript& transcript,
                       AnswerSink& sink, std::optional<Crp> forced_crp)
    : part_(part),
      traits_(TraitsOf(part.family)),
      copy_rules_(CopyRulesOf(part)),
      memory_(part, GeometryOf(part)),
      faults_(faults),
      transcript_(transcript),
      sink_(sink),
      forced_crp_(forced_crp) {}

std::string LpcBootRom::Name() const { return DisplayName(part_); }

std::vector<std::uint8_t> LpcBootRom::FlashContents() const { return memory_.FlashImage(); }

std::uint32_t LpcBootRom::FlashBase() const { return traits_.flash_base; }

void LpcBootRom::LoadFlash(std::span<const std::uint8_t> contents) {
  memory_.LoadFlashImage(contents);
}

bool LpcBootRom::FlashOffsetOf(std::uint32_t address, std::size_t& offset) const {
  auto spot = memory_.LocateFlash(address, 1);
  if (!spot) return false;
  offset = std::size_t{spot->bank} * memory_.Geometry().BankBytes() + spot->offset;
  return true;
}

bool LpcBootRom::UserCodeValid() const { return memory_.UserCodeValid(boot_bank_); }

void LpcBootRom::BeginSession() {
  ++session_;
  phase_ = Phase::kWaitSync;
  line_.clear();
  overlong_ = false;
  after_cr_ = false;
  echo_ = true;
  unlocked_ = false;
  boot_bank_ = 0;
  prepared_.assign(memory_.Geometry().bank_count,
                   std::vector<bool>(memory_.SectorCount(), false));
  transfer_ = {};
  stats_ = {};
  syncs_ignored_ = 0;
  data_echoes_ = 0;
  checksums_seen_ = 0;
  std::fill(command_counts_.begin(), command_counts_.end(), 0);

  crp_ = Crp::kNone;
  if (forced_crp_) {
    crp_ = *forced_crp_;
  } else if (memory_.Geometry().bank_count > 0 &&
             memory_.Geometry().BankBytes() >= kCrpWordOffset + 4) {
    crp_ = CrpOfWord(memory_.FlashWord(0, kCrpWordOffset));
  }
  transcript_.Record("session", std::to_string(session_) + " begin part=" + Name() + " id=" +
                                    Hex32(part_.id) + " crp=" + std::string(CrpName(crp_)));
  // CRP3 and NO_ISP stop the ISP entry pin from being sampled: with valid
  // user code the part runs it and never answers.
  if ((crp_ == Crp::kCrp3 || crp_ == Crp::kNoIsp) && UserCodeValid()) {
    phase_ = Phase::kRunning;
    transcript_.Record("boot", "user-code (ISP entry disabled by " + std::string(CrpName(crp_)) +
                                   ")");
  }
}

void LpcBootRom::Violation(const std::string& what) {
  ++stats_.violations;
  transcript_.Record("violation", what);
}

void LpcBootRom::Receive(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) OnByte(byte);
}

void LpcBootRom::OnByte(std::uint8_t byte) {
  // "W 268436080 64\r\n" ends at the CR; its LF must not become the first
  // byte of raw data.
  if (std::exchange(after_cr_, false) && byte == '\n') return;
  switch (phase_) {
    case Phase::kRunning:
      return;
    case Phase::kWaitSync:
      // Autobaud measures a '?'; anything else is noise to it.
      if (byte != '?') return;
      if (syncs_ignored_ < faults_.ignore_sync) {
        ++syncs_ignored_;
        transcript_.Record("sync", "ignored");
        return;
      }
      Send("?", "Synchronized\r\n");
      transcript_.Record("sync", "answered");
      phase_ = Phase::kWaitConfirm;
      line_.clear();
      overlong_ = false;
      return;
    case Phase::kWriteData:
      if (!traits_.uu_encoded) {
        OnRawWriteByte(byte);
        return;
      }
      break;
    default:
      break;
  }

  if (byte == kEscape) {
    // ESC aborts the command in progress and whatever was typed so far.
    if (phase_ == Phase::kWriteData || phase_ == Phase::kReadData) {
      transcript_.Record("abort", "escape during data phase");
      phase_ = Phase::kCommand;
    }
    line_.clear();
    overlong_ = false;
    return;
  }
  if (byte == kXon || byte == kXoff) return;  // flow control, not text
  if (byte == '\r' || byte == '\n') {
    after_cr_ = byte == '\r';
    if (line_.empty() && !overlong_) return;  // extra line ends are ignored
    if (EchoesAsReceived()) EchoLineEnd();
    const std::string line = std::move(line_);
    const bool overlong = overlong_;
    line_.clear();
    overlong_ = false;
    OnLine(line, overlong);
    return;
  }
  if (line_.size() < kMaxLineLength) {
    if (EchoesAsReceived()) EchoCharacter(byte);
    line_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

bool LpcBootRom::EchoesAsReceived() const {
  if (!echo_ || echo_timing_ != EchoTiming::kAsReceived) return false;
  // The host's OK/RESEND after read data is not echoed.
  return phase_ == Phase::kWaitConfirm || phase_ == Phase::kWaitCrystal ||
         phase_ == Phase::kCommand || (phase_ == Phase::kWriteData && traits_.uu_encoded);
}

void LpcBootRom::EchoCharacter(std::uint8_t byte) {
  if (line_.empty()) {
    // A data line begins: it may be the one whose echo the fault garbles.
    corrupt_line_echo_ = phase_ == Phase::kWriteData && !ChecksumDue() &&
                         faults_.corrupt_echo != 0 && ++data_echoes_ == faults_.corrupt_echo;
  }
  char echoed = static_cast<char>(byte);
  if (corrupt_line_echo_ && line_.size() == 1) {
    echoed = static_cast<char>(byte ^ 0x01);
    corrupt_line_echo_ = false;
    transcript_.Record("fault", "corrupted echo of data line " +
                                    std::to_string(faults_.corrupt_echo));
  }
  sink_.Echo(std::string_view(&echoed, 1));
}

void LpcBootRom::EchoLineEnd() {
  std::string end = "\r\n";
  if (std::exchange(corrupt_line_echo_, false)) {
    // A line of one character: its line end takes the fault.
    end[0] = static_cast<char>(end[0] ^ 0x01);
    transcript_.Record("fault", "corrupted echo of data line " +
                                    std::to_string(faults_.corrupt_echo));
  }
  sink_.Echo(end);
}

std::string LpcBootRom::LineEcho(const std::string& line) const {
  if (!echo_ || echo_timing_ == EchoTiming::kAsReceived) return {};
  return line + "\r\n";
}

bool LpcBootRom::ChecksumDue() const {
  return transfer_.lines == kLinesPerChecksum ||
         transfer_.done + transfer_.pending.size() >= transfer_.total;
}

void LpcBootRom::OnLine(const std::string& line, bool overlong) {
  switch (phase_) {
    case Phase::kWaitConfirm:
      if (line == "Synchronized" && !overlong) {
        Send("confirm", LineEcho(line) + "OK\r\n");
        transcript_.Record("confirm", "ok");
        phase_ = Phase::kWaitCrystal;
      } else {
        // A wrong confirmation sends the ROM back to autobauding.
        Send("confirm", LineEcho(line));
        transcript_.Record("confirm", "wrong " + Printable(line));
        phase_ = Phase::kWaitSync;
      }
      return;
    case Phase::kWaitCrystal:
      // LPC8xx ignores the value; the others need a frequency in kHz. (?)
      if (!overlong && (IsDecimal(line) || part_.family == Family::kLpc8xx)) {
        Send("crystal", LineEcho(line) + "OK\r\n");
        transcript_.Record("crystal", Printable(line));
        stats_.synchronised = true;
        stats_.crystal = line;
        phase_ = Phase::kCommand;
      } else {
        Send("crystal", LineEcho(line));
        transcript_.Record("crystal", "wrong " + Printable(line));
        phase_ = Phase::kWaitSync;
      }
      return;
    case Phase::kCommand:
      OnCommandLine(line, overlong);
      return;
    case Phase::kWriteData:
      OnWriteDataLine(line);
      return;
    case Phase::kReadData:
      OnReadAcknowledge(line);
      return;
    case Phase::kWaitSync:
    case Phase::kRunning:
      return;
  }
}

std::optional<IspResult> LpcBootRom::InjectedFailure(char command) {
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

void LpcBootRom::OnCommandLine(const std::string& line, bool overlong) {
  ++stats_.commands;
  const std::vector<std::string_view> words = SplitWords(line);
  const char command = words.empty() || words[0].size() != 1 ? 0 : words[0][0];
  std::string answer = LineEcho(line);
  const Phase phase_before = phase_;

  Reply reply;
  std::string note;
  if (overlong || command == 0) {
    reply.code = IspResult::kInvalidCommand;
  } else if (auto injected = InjectedFailure(command)) {
    reply.code = *injected;
    note = " (injected)";
  } else {
    reply = Execute(command, {words.begin() + 1, words.end()});
  }
  if (reply.code != IspResult::kSuccess) {
    ++stats_.refused;
    // A refused command starts no data phase.
    if (phase_ != phase_before) phase_ = phase_before;
  }
  answer += CodeLine(reply.code);
  answer += reply.extra;
  const std::string tag(1, command == 0 ? '!' : command);
  Send(tag, answer);
  transcript_.Record("cmd", std::to_string(static_cast<unsigned>(reply.code)) + " " +
                                Printable(line) + note);
  if (reply.code != IspResult::kSuccess) return;
  if (!pending_go_.empty()) transcript_.Record("go", std::exchange(pending_go_, {}));

  // Data phases and the jump begin after the "0" line has gone out.
  if (phase_ == Phase::kReadData) SendReadGroup();
  if (phase_ == Phase::kWriteData && transfer_.total == 0) FinishWrite();
}

LpcBootRom::Reply LpcBootRom::Execute(char command,
                                      const std::vector<std::string_view>& arguments) {
  if (command == 'G') return Go(arguments);
  std::vector<std::uint32_t> p;
  for (std::string_view argument : arguments) {
    auto value = ParseDecimal(argument);
    if (!value) return {IspResult::kParamError, {}};
    p.push_back(*value);
  }
  auto expect = [&](std::size_t count) { return p.size() == count; };
  switch (command) {
    case 'U':
      return Unlock(p);
    case 'A':
      if (!expect(1) || p[0] > 1) return {IspResult::kParamError, {}};
      echo_ = p[0] == 1;
      return {};
    case 'B':
      return SetBaudRate(p);
    case 'K':
      if (!expect(0)) return {IspResult::kParamError, {}};
      // Two number lines (?) minor first, as the manuals' byte order reads.
      return {IspResult::kSuccess, std::to_string(traits_.boot_version_minor) + "\r\n" +
                                       std::to_string(traits_.boot_version_major) + "\r\n"};
    case 'J': {
      if (!expect(0)) return {IspResult::kParamError, {}};
      std::string lines = std::to_string(part_.id) + "\r\n";
      if (part_.two_words) lines += std::to_string(part_.id2) + "\r\n";
      return {IspResult::kSuccess, lines};
    }
    case 'N': {
      if (!expect(0)) return {IspResult::kParamError, {}};
      // A serial number made from the part ID and the session, so runs differ
      // but tests can recompute it.
      std::string lines;
      for (std::uint32_t i = 0; i < 4; ++i) {
        lines += std::to_string(part_.id * 2654435761u + i * 40503u + 1) + "\r\n";
      }
      return {IspResult::kSuccess, lines};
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
      if (!traits_.two_banks) return {IspResult::kInvalidCommand, {}};
      return SetBootBank(p);
    default:
      return {IspResult::kInvalidCommand, {}};
  }
}

LpcBootRom::Reply LpcBootRom::Unlock(const std::vector<std::uint32_t>& p) {
  if (p.size() != 1) return {IspResult::kParamError, {}};
  if (p[0] != kUnlockCode) return {IspResult::kInvalidCode, {}};
  unlocked_ = true;
  return {};
}

LpcBootRom::Reply LpcBootRom::SetBaudRate(const std::vector<std::uint32_t>& p) {
  if (p.size() != 2) return {IspResult::kParamError, {}};
  if (std::find(std::begin(kBaudRates), std::end(kBaudRates), p[0]) == std::end(kBaudRates)) {
    return {IspResult::kInvalidBaudRate, {}};
  }
  if (p[1] != 1 && p[1] != 2) return {IspResult::kInvalidStopBit, {}};
  // The pseudo-terminal carries any rate; the host switches its side.
  transcript_.Record("baud", std::to_string(p[0]) + " stop=" + std::to_string(p[1]));
  return {};
}

IspResult LpcBootRom::CheckSectors(const std::vector<std::uint32_t>& p,
                                   std::uint32_t& bank) const {
  const std::size_t wanted = traits_.two_banks ? 3 : 2;
  if (p.size() != wanted) return IspResult::kParamError;
  bank = traits_.two_banks ? p[2] : 0;
  if (bank >= memory_.Geometry().bank_count) return IspResult::kInvalidSector;
  if (p[0] > p[1] || p[1] >= memory_.SectorCount()) return IspResult::kInvalidSector;
  return IspResult::kSuccess;
}

LpcBootRom::Reply LpcBootRom::Prepare(const std::vector<std::uint32_t>& p) {
  std::uint32_t bank = 0;
  if (IspResult code = CheckSectors(p, bank); code != IspResult::kSuccess) return {code, {}};
  for (std::uint32_t sector = p[0]; sector <= p[1]; ++sector) prepared_[bank][sector] = true;
  return {};
}

LpcBootRom::Reply LpcBootRom::Erase(const std::vector<std::uint32_t>& p) {
  std::uint32_t bank = 0;
  if (IspResult code = CheckSectors(p, bank); code != IspResult::kSuccess) return {code, {}};
  if (!unlocked_) return {IspResult::kCmdLocked, {}};
  const bool all = p[0] == 0 && p[1] + 1 == memory_.SectorCount();
  // CRP2 (and CRP1 for sector 0) allow only the erase of every sector.
  if ((crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3 || (crp_ == Crp::kCrp1 && p[0] == 0)) && !all) {
    return {IspResult::kCodeReadProtectionEnabled, {}};
  }
  for (std::uint32_t sector = p[0]; sector <= p[1]; ++sector) {
    if (!prepared_[bank][sector]) return {IspResult::kSectorNotPrepared, {}};
  }
  memory_.EraseSectors(bank, p[0], p[1]);
  stats_.sectors_erased += p[1] - p[0] + 1;
  // A successful erase protects the sectors again.
  for (auto& sectors : prepared_) std::fill(sectors.begin(), sectors.end(), false);
  return {};
}

LpcBootRom::Reply LpcBootRom::BlankCheck(const std::vector<std::uint32_t>& p) {
  std::uint32_t bank = 0;
  if (IspResult code = CheckSectors(p, bank); code != IspResult::kSuccess) return {code, {}};
  if (ReadProtected()) return {IspResult::kCodeReadProtectionEnabled, {}};
  auto non_blank = memory_.BlankCheck(bank, p[0], p[1], traits_.blank_check_sees_boot_rom);
  if (!non_blank) return {};
  return {IspResult::kSectorNotBlank,
          std::to_string(non_blank->offset) + "\r\n" + std::to_string(non_blank->word) + "\r\n"};
}

LpcBootRom::Reply LpcBootRom::WriteToRam(const std::vector<std::uint32_t>& p) {
  if (p.size() != 2) return {IspResult::kParamError, {}};
  if (kWriteToRamNeedsUnlock && !unlocked_) return {IspResult::kCmdLocked, {}};
  const std::uint32_t address = p[0];
  const std::uint32_t count = p[1];
  if (address % 4 != 0) return {IspResult::kAddrError, {}};
  if (count % 4 != 0) return {IspResult::kCountError, {}};
  if (!memory_.InRam(address, count == 0 ? 1 : count)) return {IspResult::kAddrNotMapped, {}};
  if (crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3 ||
      (crp_ == Crp::kCrp1 && address < traits_.ram_start + 0x200)) {
    return {IspResult::kCodeReadProtectionEnabled, {}};
  }
  if (memory_.TouchesRomRam(address, count)) {
    Violation("W " + Hex32(address) + "+" + std::to_string(count) +
              " overwrites RAM the boot ROM uses");
  }
  transfer_ = {};
  transfer_.address = address;
  transfer_.total = count;
  phase_ = Phase::kWriteData;
  ++stats_.writes;
  return {};
}

void LpcBootRom::OnRawWriteByte(std::uint8_t byte) {
  const std::uint8_t one[] = {byte};
  memory_.WriteRam(transfer_.address + transfer_.done, one);
  ++transfer_.done;
  if (echo_) {
    char echoed = static_cast<char>(byte);
    if (faults_.corrupt_echo != 0 && ++data_echoes_ == faults_.corrupt_echo) {
      echoed = static_cast<char>(byte ^ 0x01);
      transcript_.Record("fault", "corrupted echo of data byte " +
                                      std::to_string(faults_.corrupt_echo));
    }
    Send("data", std::string_view(&echoed, 1));
  }
  if (transfer_.done == transfer_.total) FinishWrite();
}

void LpcBootRom::OnWriteDataLine(const std::string& line) {
  if (ChecksumDue()) {
    OnChecksumLine(line);
    return;
  }
  ++transfer_.line_count;
  ++transfer_.lines;
  UuLine decoded = DecodeUuLine(line);
  if (!decoded.ok) Violation("malformed UU data line " + Printable(line));
  const std::size_t room = transfer_.total - transfer_.done - transfer_.pending.size();
  if (decoded.bytes.size() > room) {
    Violation("UU data line carries " + std::to_string(decoded.bytes.size()) +
              " bytes where " + std::to_string(room) + " remain");
    decoded.bytes.resize(room);
  }
  transfer_.pending.insert(transfer_.pending.end(), decoded.bytes.begin(), decoded.bytes.end());
  if (!echo_ || echo_timing_ == EchoTiming::kAsReceived) return;
  std::string echoed = line;
  if (faults_.corrupt_echo != 0 && ++data_echoes_ == faults_.corrupt_echo) {
    const std::size_t at = echoed.size() > 1 ? 1 : 0;
    echoed[at] = static_cast<char>(echoed[at] ^ 0x01);
    transcript_.Record("fault", "corrupted echo of data line " +
                                    std::to_string(faults_.corrupt_echo));
  }
  Send("data", echoed + "\r\n");
}

void LpcBootRom::OnChecksumLine(const std::string& line) {
  ++transfer_.checksums;
  ++checksums_seen_;
  std::uint64_t sum = 0;
  for (std::uint8_t byte : transfer_.pending) sum += byte;
  std::uint64_t sent = 0;
  const char* last = line.data() + line.size();
  auto [end, error] = std::from_chars(line.data(), last, sent, 10);
  bool accepted = !line.empty() && error == std::errc{} && end == last && sent == sum;
  if (accepted && checksums_seen_ <= faults_.resend_first) {
    accepted = false;
    transcript_.Record("fault", "RESEND for checksum " + std::to_string(checksums_seen_));
  }
  const std::string echoed = LineEcho(line);
  if (accepted) {
    memory_.WriteRam(transfer_.address + transfer_.done, transfer_.pending);
    transfer_.done += static_cast<std::uint32_t>(transfer_.pending.size());
    Send("checksum", echoed + "OK\r\n");
  } else {
    // The lines since the last accepted checksum come again.
    ++transfer_.resends;
    ++stats_.resends;
    Send("checksum", echoed + "RESEND\r\n");
  }
  transfer_.pending.clear();
  transfer_.lines = 0;
  if (transfer_.done >= transfer_.total) FinishWrite();
}

void LpcBootRom::FinishWrite() {
  stats_.bytes_written += transfer_.total;
  std::string fields = Hex32(transfer_.address) + " " + std::to_string(transfer_.total);
  if (traits_.uu_encoded) {
    fields += " lines=" + std::to_string(transfer_.line_count) +
              " checksums=" + std::to_string(transfer_.checksums) +
              " resends=" + std::to_string(transfer_.resends);
  } else {
    fields += " raw";
  }
  transcript_.Record("data", fields);
  phase_ = Phase::kCommand;
}

LpcBootRom::Reply LpcBootRom::ReadMemory(const std::vector<std::uint32_t>& p) {
  if (p.size() != 2) return {IspResult::kParamError, {}};
  const std::uint32_t address = p[0];
  const std::uint32_t count = p[1];
  if (address % 4 != 0) return {IspResult::kAddrError, {}};
  if (count % 4 != 0) return {IspResult::kCountError, {}};
  if (!memory_.IsMapped(address, count == 0 ? 1 : count)) return {IspResult::kAddrNotMapped, {}};
  if (ReadProtected()) return {IspResult::kCodeReadProtectionEnabled, {}};
  transfer_ = {};
  transfer_.address = address;
  transfer_.total = count;
  phase_ = Phase::kReadData;
  return {};
}

void LpcBootRom::SendReadGroup() {
  if (transfer_.done >= transfer_.total) {
    transcript_.Record("read", Hex32(transfer_.address) + " " + std::to_string(transfer_.total));
    phase_ = Phase::kCommand;
    return;
  }
  std::string text;
  if (!traits_.uu_encoded) {
    for (std::uint32_t i = 0; i < transfer_.total; ++i) {
      text.push_back(static_cast<char>(memory_.ReadIsp(transfer_.address + i)));
    }
    Send("data", text);
    transfer_.done = transfer_.total;
    SendReadGroup();
    return;
  }
  // Up to 20 lines of 45 bytes, then the sum of their bytes; the host
  // answers OK or RESEND.
  std::uint64_t sum = 0;
  std::uint32_t at = transfer_.done;
  for (std::uint32_t line = 0; line < kLinesPerChecksum && at < transfer_.total; ++line) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < kUuBytesPerLine && at < transfer_.total) {
      bytes.push_back(memory_.ReadIsp(transfer_.address + at++));
    }
    for (std::uint8_t byte : bytes) sum += byte;
    text += EncodeUuLine(bytes) + "\r\n";
  }
  text += std::to_string(sum) + "\r\n";
  transfer_.group_bytes = at - transfer_.done;
  Send("data", text);
}

void LpcBootRom::OnReadAcknowledge(const std::string& line) {
  // (?) The host's OK/RESEND is not echoed.
  if (line == "OK") {
    transfer_.done += transfer_.group_bytes;
  } else {
    ++transfer_.resends;
  }
  SendReadGroup();
}

LpcBootRom::Reply LpcBootRom::Copy(const std::vector<std::uint32_t>& p) {
  if (p.size() != 3) return {IspResult::kParamError, {}};
  if (!unlocked_) return {IspResult::kCmdLocked, {}};
  const std::uint32_t flash = p[0];
  const std::uint32_t ram = p[1];
  const std::uint32_t count = p[2];
  if (crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3) {
    return {IspResult::kCodeReadProtectionEnabled, {}};
  }
  if (flash % copy_rules_.flash_alignment != 0) return {IspResult::kDstAddrError, {}};
  if (ram % 4 != 0) return {IspResult::kSrcAddrError, {}};
  if (!copy_rules_.Allows(count)) return {IspResult::kCountError, {}};
  const auto spot = memory_.LocateFlash(flash, count);
  if (!spot) return {IspResult::kDstAddrNotMapped, {}};
  if (!memory_.InRam(ram, count)) return {IspResult::kSrcAddrNotMapped, {}};
  const std::uint32_t first = memory_.SectorOf(spot->offset);
  const std::uint32_t last = memory_.SectorOf(spot->offset + count - 1);
  if (crp_ == Crp::kCrp1 && first == 0) return {IspResult::kCodeReadProtectionEnabled, {}};
  for (std::uint32_t sector = first; sector <= last; ++sector) {
    if (!prepared_[spot->bank][sector]) return {IspResult::kSectorNotPrepared, {}};
  }
  std::vector<std::uint8_t> bytes(count);
  for (std::uint32_t i = 0; i < count; ++i) bytes[i] = memory_.ReadRam(ram + i);
  if (memory_.Program(*spot, bytes)) {
    Violation("C " + Hex32(flash) + "+" + std::to_string(count) +
              " programs ECC words a second time without an erase");
  }
  ++stats_.copies;
  stats_.bytes_copied += count;
  for (auto& sectors : prepared_) std::fill(sectors.begin(), sectors.end(), false);
  return {};
}

LpcBootRom::Reply LpcBootRom::Compare(const std::vector<std::uint32_t>& p) {
  if (p.size() != 3) return {IspResult::kParamError, {}};
  const std::uint32_t first = p[0];
  const std::uint32_t second = p[1];
  const std::uint32_t count = p[2];
  if (first % 4 != 0 || second % 4 != 0) return {IspResult::kAddrError, {}};
  if (count % 4 != 0) return {IspResult::kCountError, {}};
  if (!memory_.IsMapped(first, count == 0 ? 1 : count) ||
      !memory_.IsMapped(second, count == 0 ? 1 : count)) {
    return {IspResult::kAddrNotMapped, {}};
  }
  if (ReadProtected()) return {IspResult::kCodeReadProtectionEnabled, {}};
  ++stats_.compares;
  for (std::uint32_t offset = 0; offset < count; offset += 4) {
    if (memory_.ReadIspWord(first + offset) != memory_.ReadIspWord(second + offset)) {
      ++stats_.compare_failures;
      return {IspResult::kCompareError, std::to_string(offset) + "\r\n"};
    }
  }
  return {};
}

LpcBootRom::Reply LpcBootRom::Go(const std::vector<std::string_view>& arguments) {
  if (arguments.size() != 2) return {IspResult::kParamError, {}};
  auto address = ParseDecimal(arguments[0]);
  if (!address) return {IspResult::kParamError, {}};
  const std::string_view mode = arguments[1];
  if (mode != "T" && !(mode == "A" && traits_.arm_mode_allowed)) {
    return {IspResult::kParamError, {}};
  }
  if (!unlocked_) return {IspResult::kCmdLocked, {}};
  if (ReadProtected()) return {IspResult::kCodeReadProtectionEnabled, {}};
  // ARM code sits on words, Thumb code on half-words. (?)
  if (*address % (mode == "A" ? 4 : 2) != 0) return {IspResult::kAddrError, {}};
  if (!memory_.IsMapped(*address, 4)) return {IspResult::kAddrNotMapped, {}};

  const bool valid = UserCodeValid();
  const std::string fields =
      Hex32(*address) + " " + std::string(mode) + " valid=" + (valid ? "1" : "0");
  pending_go_ = fields;
  stats_.go = fields;
  phase_ = Phase::kRunning;
  return {};
}

LpcBootRom::Reply LpcBootRom::SetBootBank(const std::vector<std::uint32_t>& p) {
  if (p.size() != 1) return {IspResult::kParamError, {}};
  if (p[0] >= std::max<std::uint32_t>(memory_.Geometry().bank_count, 1)) {
    return {IspResult::kParamError, {}};
  }
  boot_bank_ = p[0];
  return {};
}

std::vector<std::string> LpcBootRom::EndSession() {
  const bool valid = UserCodeValid();
  transcript_.Record("session", std::to_string(session_) + " end valid=" + (valid ? "1" : "0") +
                                    " violations=" + std::to_string(stats_.violations));
  std::vector<std::string> summary;
  summary.push_back("session " + std::to_string(session_) + " as " + Name() + ": " +
                    (stats_.synchronised ? "synchronised, crystal " + stats_.crystal + " kHz"
                                         : std::string("never synchronised")) +
                    ", " + std::to_string(stats_.commands) + " commands (" +
                    std::to_string(stats_.refused) + " refused)");
  summary.push_back("  " + std::to_string(stats_.sectors_erased) + " sectors erased, " +
                    std::to_string(stats_.writes) + " writes to RAM (" +
                    std::to_string(stats_.bytes_written) + " bytes, " +
                    std::to_string(stats_.resends) + " resends), " +
                    std::to_string(stats_.copies) + " copies to flash (" +
                    std::to_string(stats_.bytes_copied) + " bytes), " +
                    std::to_string(stats_.compares) + " compares (" +
                    std::to_string(stats_.compare_failures) + " failed)");
  summary.push_back(std::string("  user code ") + (valid ? "valid" : "NOT valid") + "; " +
                    (stats_.go ? "started: G " + *stats_.go : std::string("not started")));
  if (stats_.violations != 0) {
    summary.push_back("  " + std::to_string(stats_.violations) +
                      " violations of the boot ROM's rules (see transcript)");
  }
  return summary;
}

}  // namespace korvane::sim
