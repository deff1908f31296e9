/*
 * Plays the LPC boot ROM's side of a UART ISP session, one received byte at a time. Receive drops
 * bytes for the baud-rate fault and hands the rest to OnByte, which answers autobaud itself and
 * otherwise lets LpcLineReader assemble lines. OnLine then dispatches on the phase: handshake,
 * command, W data or R acknowledge. Commands go to LpcCommandInterpreter, whose reply decides
 * whether a write or read transfer starts; transfer_ tracks it until FinishWrite or the last read
 * group returns to the command phase. BeginSession must run before bytes arrive: it clears the
 * per-session counts, which Reset leaves in place.
 */
#include "sim/lpc_boot_rom.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "sim/uu_codec.h"

namespace korvane::sim {
namespace {

// Byte offset of the word CrpAtReset turns into a protection level; the bank must hold 4 bytes
// from here.
constexpr std::uint32_t kCrpWordOffset = 0x2FC;
// UU data: a checksum line after every 20 data lines and after the last.
constexpr std::uint32_t kLinesPerChecksum = 20;

// Formats as 0x plus eight uppercase hex digits, so 512 gives 0x00000200; those ten characters and
// the terminator fit the buffer.
std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The result code as a decimal line, the form every command answer carries after its echo.
std::string CodeLine(IspResult code) { return std::to_string(static_cast<unsigned>(code)) + "\r\n"; }

// Splits on spaces only and collapses runs of them, so a tab stays inside a word; "W 512  4" gives
// three words, and an empty or all-space line gives none.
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

// Digits only: an empty string, a sign or a trailing space makes it false, so a crystal line
// "12000 " is refused.
bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

}  // namespace

// The interpreter is handed memory_ and statistics_ by reference; both are declared before it, so
// they are already built when it binds them.
LpcBootRom::LpcBootRom(const LpcPart& part, const FaultPlan& faults, Transcript& transcript,
                       AnswerSink& sink, std::optional<Crp> forced_crp)
    : part_(part),
      traits_(TraitsOf(part.family)),
      memory_(part, GeometryOf(part)),
      faults_(faults),
      transcript_(transcript),
      sink_(sink),
      forced_crp_(forced_crp),
      reader_(faults, transcript, sink),
      interpreter_(part, memory_, faults, transcript, statistics_) {}

std::string LpcBootRom::Name() const { return DisplayName(part_); }

std::vector<std::uint8_t> LpcBootRom::FlashContents() const { return memory_.FlashImage(); }

std::uint32_t LpcBootRom::FlashBase() const { return traits_.flash_base; }

void LpcBootRom::LoadFlash(std::span<const std::uint8_t> contents) {
  memory_.LoadFlashImage(contents);
}

// Places a flash address in the FlashContents image, with the banks laid end to end: bank 1,
// offset 0x10 with 0x40000-byte banks gives 0x40010. False when the address is not flash.
bool LpcBootRom::FlashOffsetOf(std::uint32_t address, std::size_t& offset) const {
  auto spot = memory_.LocateFlash(address, 1);
  if (!spot) return false;
  offset = std::size_t{spot->bank} * memory_.Geometry().BankBytes() + spot->offset;
  return true;
}

// The copy kept here steers the read view and the echo of read acknowledges; the interpreter takes
// the rest.
void LpcBootRom::SetUndocumentedBehaviour(const UndocumentedBehaviour& behaviour) {
  undocumented_ = behaviour;
  interpreter_.SetUndocumentedBehaviour(behaviour);
}

// Judged for the bank the interpreter holds as boot bank, which a reset keeps.
bool LpcBootRom::UserCodeValid() const { return memory_.UserCodeValid(interpreter_.BootBank()); }

// A forced level wins; otherwise the word is read only when bank 0 is large enough to hold it, and
// a part without banks reports none.
Crp LpcBootRom::CrpAtReset() const {
  if (forced_crp_) return *forced_crp_;
  if (memory_.Geometry().bank_count > 0 &&
      memory_.Geometry().BankBytes() >= kCrpWordOffset + 4) {
    return CrpOfWord(memory_.FlashWord(0, kCrpWordOffset));
  }
  return Crp::kNone;
}

// Clears every per-session count before the CRP is read and the boot loader is entered; the
// session number only grows.
void LpcBootRom::BeginSession() {
  ++session_;
  reader_.BeginSession();
  interpreter_.BeginSession();
  statistics_ = {};
  syncs_ignored_ = 0;
  characters_received_ = 0;
  checksums_seen_ = 0;
  data_lines_seen_ = 0;
  read_groups_sent_ = 0;
  const Crp crp = CrpAtReset();
  transcript_.Record("session", std::to_string(session_) + " begin part=" + Name() + " id=" +
                                    Hex32(part_.id) + " crp=" + std::string(CrpName(crp)));
  EnterBootLoader(crp);
}

// Unlike BeginSession this keeps the statistics and the fault counters, so ignored syncs, counted
// characters and seen checksums carry on across the reset.
void LpcBootRom::Reset() {
  const Crp crp = CrpAtReset();
  transcript_.Record("reset", "crp=" + std::string(CrpName(crp)));
  reader_.Reset();
  EnterBootLoader(crp);
}

// Drops any transfer in progress and resets the interpreter to the new CRP, so unlock and prepared
// sectors do not survive a reset.
void LpcBootRom::EnterBootLoader(Crp crp) {
  phase_ = Phase::kWaitSync;
  transfer_ = {};
  interpreter_.Reset(crp);
  // CRP3 and NO_ISP stop the ISP entry pin from being sampled: with valid
  // user code the part runs it and never answers.
  if ((crp == Crp::kCrp3 || crp == Crp::kNoIsp) && UserCodeValid()) {
    phase_ = Phase::kRunning;
    transcript_.Record("boot", "user-code (ISP entry disabled by " + std::string(CrpName(crp)) +
                                   ")");
  }
}

void LpcBootRom::Receive(std::span<const std::uint8_t> bytes) {
  // Decided once per call, from the rate the host has set at that moment.
  const bool erratum = faults_.lose_above_57600 != 0 && line_baud_ && line_baud_() > 57600;
  for (std::uint8_t byte : bytes) {
    ++characters_received_;
    // The count includes the dropped characters: with lose_above_57600 = 3, characters 3, 6 and 9
    // of the session are lost.
    if (erratum && characters_received_ % faults_.lose_above_57600 == 0) {
      transcript_.Record("fault", "character " + std::to_string(characters_received_) +
                                      " lost above 57600 baud");
      continue;
    }
    OnByte(byte);
  }
}

void LpcBootRom::OnByte(std::uint8_t byte) {
  // Runs before the phase switch, so the LF after a CR is swallowed whatever the phase.
  if (reader_.TakesLfOfCrLf(byte)) return;
  switch (phase_) {
    case Phase::kRunning:
    case Phase::kStopped:
      return;
    case Phase::kWaitSync:
      // Autobaud measures a '?'; anything else is noise to it.
      if (byte != '?') return;
      // The first ignore_sync question marks of the session go unanswered, so the host must send
      // '?' again.
      if (syncs_ignored_ < faults_.ignore_sync) {
        ++syncs_ignored_;
        transcript_.Record("sync", "ignored");
        return;
      }
      Send("?", "Synchronized\r\n");
      transcript_.Record("sync", "answered");
      phase_ = Phase::kWaitConfirm;
      // The confirmation line starts from an empty reader.
      reader_.Clear();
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

  // The reader is told what kind of line comes next, so it can echo or stay silent while that line
  // is assembled.
  switch (reader_.Take(byte, KindOfNextLine())) {
    case LpcLineReader::Input::kNothing:
      return;
    case LpcLineReader::Input::kEscape:
      // Escape leaves a data phase without FinishWrite, so nothing is counted as written; in other
      // phases it does nothing.
      if (phase_ == Phase::kWriteData || phase_ == Phase::kReadData) {
        transcript_.Record("abort", "escape during data phase");
        phase_ = Phase::kCommand;
      }
      return;
    case LpcLineReader::Input::kLine: {
      const LpcLineReader::Line line = reader_.TakeLine();
      OnLine(line.text, line.overlong);
      return;
    }
  }
}

LineKind LpcBootRom::KindOfNextLine() const {
  switch (phase_) {
    case Phase::kWriteData:
      return ChecksumDue() ? LineKind::kEchoed : LineKind::kDataLine;
    case Phase::kReadData:
      return undocumented_.echo_read_acknowledge ? LineKind::kEchoed : LineKind::kSilent;
    default:
      return LineKind::kEchoed;
  }
}

// Due after 20 data lines, or once the pending bytes complete the transfer: a W of 100 bytes with
// 45-byte lines wants the sum after the third line, whose 10 bytes bring pending to 100.
bool LpcBootRom::ChecksumDue() const {
  return transfer_.lines == kLinesPerChecksum ||
         transfer_.done + transfer_.pending.size() >= transfer_.total;
}

void LpcBootRom::OnLine(const std::string& line, bool overlong) {
  switch (phase_) {
    case Phase::kWaitConfirm:
      // The echo goes out either way; only an exact "Synchronized" that is not overlong earns OK.
      if (line == "Synchronized" && !overlong) {
        Send("confirm", reader_.EchoAtLineEnd(line) + "OK\r\n");
        transcript_.Record("confirm", "ok");
        phase_ = Phase::kWaitCrystal;
      } else {
        // A wrong confirmation sends the ROM back to autobauding.
        Send("confirm", reader_.EchoAtLineEnd(line));
        transcript_.Record("confirm", "wrong " + Printable(line));
        phase_ = Phase::kWaitSync;
      }
      return;
    case Phase::kWaitCrystal:
      // LPC8xx ignores the value; the others need a frequency in kHz. (?)
      if (!overlong && (IsDecimal(line) || part_.family == Family::kLpc8xx)) {
        Send("crystal", reader_.EchoAtLineEnd(line) + "OK\r\n");
        transcript_.Record("crystal", Printable(line));
        statistics_.synchronised = true;
        statistics_.crystal = line;
        phase_ = Phase::kCommand;
      } else {
        // A bad crystal line, like a bad confirmation, sends the ROM back to autobaud instead of
        // asking again.
        Send("crystal", reader_.EchoAtLineEnd(line));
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
    case Phase::kStopped:
      return;
  }
}

void LpcBootRom::OnCommandLine(const std::string& line, bool overlong) {
  ++statistics_.commands;
  const std::vector<std::string_view> words = SplitWords(line);
  // Only a one-character first word names a command; "WR" or an empty line leaves 0, which is
  // answered INVALID_COMMAND and tagged '!'.
  const char command = words.empty() || words[0].size() != 1 ? 0 : words[0][0];
  // Taken before SetEchoOn below, so "A 0" is still echoed itself and only the lines after it go
  // quiet.
  std::string answer = reader_.EchoAtLineEnd(line);

  IspReply reply;
  std::string note;
  if (overlong || command == 0) {
    reply.code = IspResult::kInvalidCommand;
  } else if (auto injected = interpreter_.InjectedFailure(command)) {
    reply.code = *injected;
    note = " (injected)";
  } else {
    reply = interpreter_.Execute(command, {words.begin() + 1, words.end()});
  }
  const bool accepted = reply.code == IspResult::kSuccess;
  if (!accepted) ++statistics_.refused;
  if (accepted && reply.echo) reader_.SetEchoOn(*reply.echo);
  answer += CodeLine(reply.code);
  answer += reply.extra;
  const std::string tag(1, command == 0 ? '!' : command);
  Send(tag, answer);
  transcript_.Record("cmd", std::to_string(static_cast<unsigned>(reply.code)) + " " +
                                Printable(line) + note);
  // A refused command starts no data phase. Data phases and the jump begin
  // after the "0" line has gone out.
  if (!accepted) return;
  switch (reply.next) {
    case AfterCommand::kNothing:
      return;
    case AfterCommand::kRun:
      transcript_.Record("go", reply.go);
      phase_ = Phase::kRunning;
      return;
    case AfterCommand::kReadData:
      StartTransfer(Phase::kReadData, reply.address, reply.count);
      SendReadGroup();
      return;
    case AfterCommand::kWriteData:
      StartTransfer(Phase::kWriteData, reply.address, reply.count);
      // A W with count 0 has no data lines, so it finishes at once and the ROM is back at
      // commands.
      if (transfer_.total == 0) FinishWrite();
      return;
  }
}

// Clears the counts, pending bytes and lines of the previous transfer before the phase changes.
void LpcBootRom::StartTransfer(Phase phase, std::uint32_t address, std::uint32_t count) {
  transfer_ = {};
  transfer_.address = address;
  transfer_.total = count;
  phase_ = phase;
}

bool LpcBootRom::DataLandsSafely(std::uint32_t address, std::size_t count) {
  if (!memory_.TouchesRomRam(address, count)) return true;
  // The manuals reserve this RAM for the ISP (UM10360 §32.3.2.7, UM10429
  // §17.4.8, UM10800 §25.7.2.3, UM10503 §46.4.5.7): overwritten, the ROM's
  // variables or return addresses are gone, and so is the ROM.
  RecordViolation(statistics_, transcript_,
                  "W data " + Hex32(address) + "+" + std::to_string(count) +
                      " overwrites RAM the boot ROM uses; it stops answering");
  // Stopped, the ROM ignores every byte until Reset or a new session.
  phase_ = Phase::kStopped;
  return false;
}

// The raw path: each byte is checked, stored and perhaps echoed as it arrives, with no checksum;
// the last byte finishes the write.
void LpcBootRom::OnRawWriteByte(std::uint8_t byte) {
  if (!DataLandsSafely(transfer_.address + transfer_.done, 1)) return;
  const std::uint8_t one[] = {byte};
  memory_.WriteRam(transfer_.address + transfer_.done, one);
  ++transfer_.done;
  if (const std::optional<char> echoed = reader_.RawDataEcho(byte)) {
    Send("data", std::string_view(&*echoed, 1));
  }
  if (transfer_.done == transfer_.total) FinishWrite();
}

// Bytes gather in pending and reach RAM only when their checksum is accepted.
void LpcBootRom::OnWriteDataLine(const std::string& line) {
  if (ChecksumDue()) {
    OnChecksumLine(line);
    return;
  }
  ++transfer_.line_count;
  ++transfer_.lines;
  ++statistics_.data_lines;
  UuLine decoded = DecodeUuLine(line);
  // Counts data lines across the session, resends included, so the flip hits one line once and the
  // resent copy arrives intact.
  if (++data_lines_seen_ == faults_.corrupt_line && !decoded.bytes.empty()) {
    // A bit error on the line: the block checksum of this group fails.
    decoded.bytes.front() ^= 0x01;
    transcript_.Record("fault", "data line " + std::to_string(data_lines_seen_) +
                                    " received with a bit flipped");
  }
  // A malformed line counts as a violation, but its decoded bytes still go into pending.
  if (!decoded.ok) {
    RecordViolation(statistics_, transcript_, "malformed UU data line " + Printable(line));
  }
  // Cannot wrap, because the clamp below keeps pending within total minus done; a W of 8 bytes
  // given a 45-byte line keeps the first 8.
  const std::size_t room = transfer_.total - transfer_.done - transfer_.pending.size();
  if (decoded.bytes.size() > room) {
    RecordViolation(statistics_, transcript_,
                    "UU data line carries " + std::to_string(decoded.bytes.size()) +
                        " bytes where " + std::to_string(room) + " remain");
    decoded.bytes.resize(room);
  }
  transfer_.pending.insert(transfer_.pending.end(), decoded.bytes.begin(), decoded.bytes.end());
  const std::string echo = reader_.DataEchoAtLineEnd(line);
  if (!echo.empty()) Send("data", echo);
}

void LpcBootRom::OnChecksumLine(const std::string& line) {
  ++transfer_.checksums;
  ++checksums_seen_;
  ++statistics_.checksum_lines;
  // Summed in 64 bits over every byte since the last accepted checksum; 20 lines of 45 bytes of
  // 0xFF give 229500.
  std::uint64_t sum = 0;
  for (std::uint8_t byte : transfer_.pending) sum += byte;
  std::uint64_t sent = 0;
  const char* last = line.data() + line.size();
  // The line must be decimal digits only and equal the sum; an empty line, a sign, trailing text
  // or an out-of-range number is refused.
  auto [end, error] = std::from_chars(line.data(), last, sent, 10);
  bool accepted = !line.empty() && error == std::errc{} && end == last && sent == sum;
  // With resend_first = 2, the first two checksums of the session are answered RESEND even when
  // they are right.
  if (accepted && checksums_seen_ <= faults_.resend_first) {
    accepted = false;
    transcript_.Record("fault", "RESEND for checksum " + std::to_string(checksums_seen_));
  }
  const std::string echoed = reader_.EchoAtLineEnd(line);
  // Checked only once the sum is right, so a wrong group never stops the ROM; a stop sends no
  // answer and leaves pending as it is.
  if (accepted && !DataLandsSafely(transfer_.address + transfer_.done, transfer_.pending.size())) {
    return;
  }
  if (accepted) {
    memory_.WriteRam(transfer_.address + transfer_.done, transfer_.pending);
    transfer_.done += static_cast<std::uint32_t>(transfer_.pending.size());
    Send("checksum", echoed + "OK\r\n");
  } else {
    // The lines since the last accepted checksum come again.
    ++transfer_.resends;
    ++statistics_.resends;
    Send("checksum", echoed + "RESEND\r\n");
  }
  transfer_.pending.clear();
  transfer_.lines = 0;
  // Only an accepted group moves done, so only an OK can end the write.
  if (transfer_.done >= transfer_.total) FinishWrite();
}

// Adds the requested total, then returns to commands; for UU transfers the transcript line carries
// the line, checksum and resend counts.
void LpcBootRom::FinishWrite() {
  statistics_.bytes_written += transfer_.total;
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

// Flash beneath the boot ROM when the behaviour says kFlash, otherwise what the ISP view reads.
std::uint8_t LpcBootRom::ReadForReadCommand(std::uint32_t address) const {
  if (undocumented_.read_memory_bottom == BottomView::kFlash) {
    return memory_.ReadBeneathBootRom(address);
  }
  return memory_.ReadIsp(address);
}

// Sends the next group, or finishes once every byte has been acknowledged; the acknowledge's echo
// goes in front of either.
void LpcBootRom::SendReadGroup(std::string_view echo) {
  if (transfer_.done >= transfer_.total) {
    if (!echo.empty()) Send("data", echo);
    transcript_.Record("read", Hex32(transfer_.address) + " " + std::to_string(transfer_.total));
    phase_ = Phase::kCommand;
    return;
  }
  std::string text(echo);
  if (!traits_.uu_encoded) {
    // Raw parts get every byte in one piece, with no checksum or acknowledge; the recursive call
    // then records the read and returns to commands.
    for (std::uint32_t i = 0; i < transfer_.total; ++i) {
      text.push_back(static_cast<char>(ReadForReadCommand(transfer_.address + i)));
    }
    Send("data", text);
    transfer_.done = transfer_.total;
    SendReadGroup();
    return;
  }
  // Up to 20 lines of 45 bytes, then the sum of their bytes; the host
  // answers OK or RESEND.
  std::uint64_t sum = 0;
  // Starts at the first unacknowledged byte, so a RESEND rebuilds the same group: with 45-byte
  // lines a read of 1000 sends 900 bytes in 20 lines, then, after OK, 100 bytes in three.
  std::uint32_t at = transfer_.done;
  for (std::uint32_t line = 0; line < kLinesPerChecksum && at < transfer_.total; ++line) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < kUuBytesPerLine && at < transfer_.total) {
      bytes.push_back(ReadForReadCommand(transfer_.address + at++));
    }
    for (std::uint8_t byte : bytes) sum += byte;
    text += EncodeUuLine(bytes) + "\r\n";
  }
  ++read_groups_sent_;
  // Resent groups count too, so the fault hits the Nth group sent, and the resend of that group
  // carries the right sum.
  if (read_groups_sent_ == faults_.corrupt_read) {
    // The line noise a real link adds: the data stays, the sum no longer fits.
    ++sum;
    transcript_.Record("fault", "wrong checksum on read block " + std::to_string(read_groups_sent_));
  }
  text += std::to_string(sum) + "\r\n";
  // Kept so that an OK advances done by exactly this group.
  transfer_.group_bytes = at - transfer_.done;
  Send("data", text);
}

// Only an exact "OK" advances; any other line, "RESEND" or not, sends the same group again.
void LpcBootRom::OnReadAcknowledge(const std::string& line) {
  // (?) Whether the host's OK/RESEND is echoed: UndocumentedBehaviour.
  std::string echo;
  if (undocumented_.echo_read_acknowledge) echo = reader_.EchoAtLineEnd(line);
  if (line == "OK") {
    transfer_.done += transfer_.group_bytes;
  } else {
    ++transfer_.resends;
  }
  SendReadGroup(echo);
}

// False only in the raw W data phase, where bytes are taken one at a time instead of as lines.
bool LpcBootRom::ReadsLines() const {
  return !(phase_ == Phase::kWriteData && !traits_.uu_encoded);
}

// Reports whether user code is valid as the session ends, along with this session's counts.
std::vector<std::string> LpcBootRom::EndSession() {
  const bool valid = UserCodeValid();
  transcript_.Record("session", std::to_string(session_) + " end valid=" + (valid ? "1" : "0") +
                                    " violations=" + std::to_string(statistics_.violations));
  return SummaryLines(statistics_, session_, Name(), valid);
}

}  // namespace korvane::sim
