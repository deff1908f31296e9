/*
 * Simulates the ADuC loader as a byte-driven state machine. Receive feeds each host byte to
 * OnByte, which answers the 0x08 sync with the identification string and frames packets. A
 * complete packet goes to OnPacket, which checks the checksum and any injected refusal, lets
 * Execute act on the flash image, and answers ACK or NAK through the sink; each step is also
 * written to the transcript. BeginSession must run before a session's bytes, since it zeroes the
 * counters that EndSession summarises and that the fault plan counts against, while the flash
 * contents and protection carry over from one session to the next.
 */
#include "sim/aduc_loader.h"

#include <algorithm>
#include <cstdio>

namespace korvane::sim {
namespace {

constexpr std::uint8_t kSyncByte = 0x08;
constexpr std::uint8_t kStart1 = 0x07;
constexpr std::uint8_t kStart2 = 0x0E;
// Command letter and four address bytes.
constexpr std::uint8_t kMinimumLength = 5;

// Formats an address as 0x and eight upper-case hex digits for transcript lines; the 11 characters
// with the terminator fit the buffer.
std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

AducLoader::AducLoader(std::string product, const FaultPlan& faults, Transcript& transcript,
                       AnswerSink& sink)
    : product_(std::move(product)),
      faults_(faults),
      transcript_(transcript),
      sink_(sink) {
  // An unknown product keeps the defaults: 62 KiB of flash and a max_baud_ of 0, which means no
  // rate limit.
  if (const std::optional<AducPart> part = FindAducPart(product_)) {
    flash_kib_ = part->flash_kib;
    max_baud_ = part->max_baud;
  }
  // The flash starts fully erased (0xFF), and its size is fixed here for the loader's whole life.
  flash_.assign(std::size_t{flash_kib_} * 1024, 0xFF);
}

std::string AducLoader::Identification() const {
  // (?) Product name, then the loader version, padded, ending in CR LF.
  std::string id = product_.substr(0, 12);
  id.resize(12, ' ');
  id += '-';
  id += std::to_string(flash_kib_);
  id += "  I31";
  // Example: "ADuC7026" gives "ADuC7026    -62  I31", 20 characters, padded to 22 so that the CR
  // LF makes 24 bytes; a longer text would be cut at 22.
  id.resize(kAducIdLength - 2, ' ');
  id += "\r\n";
  return id;
}

void AducLoader::LoadFlash(std::span<const std::uint8_t> contents) {
  // Bytes past the flash size are dropped and a shorter image leaves the rest erased, so no
  // earlier contents survive a load.
  for (std::size_t i = 0; i < flash_.size(); ++i) flash_[i] = i < contents.size() ? contents[i] : 0xFF;
}

bool AducLoader::FlashOffsetOf(std::uint32_t address, std::size_t& offset) const {
  // The flash answers at 0x80000 and at its mirror from 0.
  if (address < flash_.size()) {
    offset = address;
    return true;
  }
  // With 62 KiB, 0x80010 maps to offset 0x10 and 0x8F800 is one past the end and refused; the low
  // range is tested first, and the two cannot overlap while the flash is smaller than 0x80000.
  if (address >= kAducFlashBase && address - kAducFlashBase < flash_.size()) {
    offset = address - kAducFlashBase;
    return true;
  }
  return false;
}

void AducLoader::BeginSession() {
  // The phase and counters restart per session, but flash_ and protected_ are left as they are.
  ++session_;
  phase_ = Phase::kWaitSync;
  body_.clear();
  syncs_ignored_ = 0;
  packets_ = acks_ = naks_ = writes_ = 0;
  bytes_written_ = 0;
  mass_erased_ = synchronised_ = false;
  run_.clear();
  transcript_.Record("session", std::to_string(session_) + " begin part=" + product_);
}

void AducLoader::Reset() {
  transcript_.Record("reset", {});
  // Drops any half-received packet and waits for a new sync; the session counters, including
  // ignored syncs, keep counting.
  phase_ = Phase::kWaitSync;
  body_.clear();
}

void AducLoader::Receive(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) OnByte(byte);
}

void AducLoader::OnByte(std::uint8_t byte) {
  switch (phase_) {
    // After an acknowledged run-user-code packet every byte is ignored until Reset or
    // BeginSession.
    case Phase::kRunning:
      return;
    // A sync is recognised only between packets; inside a packet 0x08 is plain data, and in
    // kWaitSync every other byte is dropped.
    case Phase::kWaitSync:
    case Phase::kStart1:
      if (byte == kSyncByte) {
        // The first ignore_sync syncs of each session get no answer and leave the phase unchanged.
        if (syncs_ignored_ < faults_.ignore_sync) {
          ++syncs_ignored_;
          transcript_.Record("sync", "ignored");
          return;
        }
        // (?) Above the part's limit the autobaud cannot time the 0x08: no
        // answer.
        if (const std::uint32_t baud = line_baud_ ? line_baud_() : 0;
            max_baud_ != 0 && baud > max_baud_) {
          // Reached only when a callback reports a rate above a nonzero max_baud_; with no
          // callback the rate counts as 0.
          transcript_.Record("sync", "unanswered baud=" + std::to_string(baud) + " above " +
                                         std::to_string(max_baud_));
          return;
        }
        // (?) A second 0x08 between packets is answered again, as after a
        // reset, so a host that missed the first answer can retry.
        sink_.Answer("id", Identification());
        transcript_.Record("sync", "answered");
        synchronised_ = true;
        phase_ = Phase::kStart1;
        return;
      }
      // Only after a sync does 0x07 open a packet; in kWaitSync it is ignored.
      if (phase_ == Phase::kStart1 && byte == kStart1) phase_ = Phase::kStart2;
      return;
    case Phase::kStart2:
      // A repeated 0x07 keeps waiting for 0x0E; any other byte drops back to looking for a first
      // start byte or a new sync.
      if (byte == kStart2) {
        phase_ = Phase::kLength;
      } else if (byte != kStart1) {
        phase_ = Phase::kStart1;
      }
      return;
    case Phase::kLength:
      // The length counts the command, address and data bytes but not the checksum, so 5 is a
      // packet with no data.
      length_ = byte;
      body_.clear();
      // Too short to hold a command and address: refused at once under the tag "?" and counted as
      // a packet, so injected-NAK numbering includes it; no body or checksum is awaited.
      if (length_ < kMinimumLength) {
        ++packets_;
        ++naks_;
        sink_.Answer("?", std::string(1, static_cast<char>(kAducNak)));
        transcript_.Record("packet", "NAK length " + std::to_string(length_));
        phase_ = Phase::kStart1;
        return;
      }
      phase_ = Phase::kBody;
      return;
    case Phase::kBody:
      body_.push_back(byte);
      // length_ is at least 5 here, so the body is never empty.
      if (body_.size() == length_) phase_ = Phase::kChecksum;
      return;
    case Phase::kChecksum:
      phase_ = Phase::kStart1;
      // The phase is set first so that OnPacket can override it for an acknowledged run packet.
      OnPacket(length_, byte);
      return;
  }
}

void AducLoader::OnPacket(std::uint8_t length, std::uint8_t checksum) {
  ++packets_;
  // Length, body and checksum must add to 0 modulo 256. Example: length 6, 'E' (0x45), four zero
  // address bytes and data 0x00 add to 0x4B, so the checksum is 0xB5 and the total is 0x100.
  std::uint32_t sum = length + checksum;
  for (std::uint8_t byte : body_) sum += byte;
  const char command = static_cast<char>(body_[0]);
  // Big-endian address; body_ holds at least five bytes, because shorter lengths never reach
  // OnPacket.
  const std::uint32_t address = (std::uint32_t{body_[1]} << 24) | (std::uint32_t{body_[2]} << 16) |
                                (std::uint32_t{body_[3]} << 8) | body_[4];
  const std::span<const std::uint8_t> data(body_.begin() + 5, body_.end());

  bool ack = false;
  std::string note;
  // The checksum is judged before injected faults, and neither case runs the command; injected
  // refusals count by packets_, which starts at 1 each session.
  if (sum % 256 != 0) {
    note = " (checksum)";
  } else if (packets_ <= faults_.nak_first ||
             (faults_.nak_every != 0 && packets_ % faults_.nak_every == 0) ||
             faults_.nak_packets.Covers(packets_)) {
    note = " (injected)";
  } else {
    ack = Execute(command, address, data);
  }
  if (ack) {
    ++acks_;
  } else {
    ++naks_;
  }
  const std::string tag(1, command);
  // The answer is a single ACK or NAK byte, tagged with the command letter.
  sink_.Answer(tag, std::string(1, static_cast<char>(ack ? kAducAck : kAducNak)));
  const char printable = command >= 0x20 && command < 0x7F ? command : '?';
  transcript_.Record("packet", std::string(ack ? "ACK " : "NAK ") + printable + " " +
                                   Hex32(address) + " " + std::to_string(data.size()) + note);
  // Only an acknowledged run packet changes the phase: user code stops all parsing, and a software
  // reset requires a fresh sync.
  if (ack && command == 'R' && address == kAducRunUserCode) phase_ = Phase::kRunning;
  if (ack && command == 'R' && address == kAducRunReset) phase_ = Phase::kWaitSync;
}

bool AducLoader::Execute(char command, std::uint32_t address, std::span<const std::uint8_t> data) {
  std::size_t offset = 0;
  switch (command) {
    case 'E': {
      // Erase takes exactly one data byte, the page count.
      if (data.size() != 1) return false;
      const std::uint32_t pages = data[0];
      if (pages == 0) {
        // Page count 0 at address 0 erases everything and lifts protection.
        if (address != 0) return false;
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        mass_erased_ = true;
        protected_ = false;
        return true;
      }
      if (!FlashOffsetOf(address, offset)) return false;
      // The start rounds down to a page boundary, so offset 0x210 with 2 pages erases from 0x200
      // up to 0x600; page erase is refused while protected, unlike mass erase.
      const std::size_t first = offset / kAducPageBytes * kAducPageBytes;
      const std::size_t end = first + std::size_t{pages} * kAducPageBytes;
      if (end > flash_.size() || protected_) return false;
      std::fill(flash_.begin() + static_cast<std::ptrdiff_t>(first),
                flash_.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
      return true;
    }
    case 'W': {
      std::size_t stuck = 0;
      // Refused while protected or when any byte would fall outside the flash, and then nothing is
      // written.
      if (data.empty() || !FlashOffsetOf(address, offset) ||
          offset + data.size() > flash_.size() || protected_) {
        return false;
      }
      for (std::size_t i = 0; i < data.size(); ++i) {
        // The stuck address is mapped by the same mirror rules, so either alias names the same
        // byte; that byte keeps its old value while the packet is still acknowledged.
        if (faults_.stuck_byte && FlashOffsetOf(*faults_.stuck_byte, stuck) &&
            stuck == offset + i) {
          transcript_.Record("fault", "stuck byte at " + Hex32(*faults_.stuck_byte) +
                                          " not programmed");
          continue;
        }
        // Programming only clears bits: writing 0xF0 over 0x0F leaves 0x00.
        flash_[offset + i] &= data[i];
      }
      // writes_ counts packets; bytes_written_ also counts any skipped stuck byte.
      ++writes_;
      bytes_written_ += data.size();
      return true;
    }
    case 'V': {
      // Each data byte must equal the flash byte rotated left by three bits; an empty verify at a
      // valid address passes.
      if (!FlashOffsetOf(address, offset) || offset + data.size() > flash_.size()) return false;
      for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != AducVerifyByte(flash_[offset + i])) return false;
      }
      return true;
    }
    // Neither the address nor the data is looked at.
    case 'P':
      // (?) Protection takes effect for later erase and write packets.
      protected_ = true;
      return true;
    case 'R':
      // Any other run address is refused; OnPacket makes the phase change after the ACK.
      if (address != kAducRunUserCode && address != kAducRunReset) return false;
      run_ = address == kAducRunUserCode ? "user code" : "software reset";
      transcript_.Record("run", Hex32(address) + " " +
                                    (address == kAducRunUserCode ? "user-code" : "reset"));
      return true;
    default:
      return false;
  }
}

std::vector<std::string> AducLoader::EndSession() {
  // Builds two summary lines from this session's counters; run_ stays empty unless a run packet
  // was acknowledged.
  transcript_.Record("session", std::to_string(session_) + " end naks=" + std::to_string(naks_));
  std::vector<std::string> summary;
  summary.push_back("session " + std::to_string(session_) + " as " + product_ + ": " +
                    (synchronised_ ? "synchronised" : "never synchronised") + ", " +
                    std::to_string(packets_) + " packets (" + std::to_string(acks_) + " ACK, " +
                    std::to_string(naks_) + " NAK)");
  summary.push_back(std::string("  ") + (mass_erased_ ? "mass erased" : "not erased") + ", " +
                    std::to_string(writes_) + " writes (" + std::to_string(bytes_written_) +
                    " bytes)" + (run_.empty() ? "" : "; run: " + run_));
  return summary;
}

}  // namespace korvane::sim
