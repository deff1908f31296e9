// A scripted LPC boot ROM on the master side of a pseudo-terminal, for
// tests of the NXP download in this process. It follows the UART ISP
// chapters of the LPC user manuals (UM10360, UM10398, UM10375, UM10800,
// UM10139, UM10503): autobaud on "?", echo of every line, result codes,
// prepare/erase/copy rules, UU-encoded write data with checksums every 20
// lines answered "OK" or "RESEND", raw echoed bytes on LPC8xx, and the boot
// ROM mapped over flash address 0 for reads and compares. It shares no code
// with the sender. A script can bend single answers to test failure paths.
//
// The ROM runs in its own thread but only while the program waits for the
// port: LpcTargetSystem (the wait seam) hands it the turn, the ROM reads
// everything the program has sent (a non-blocking read of the master also
// pulls bytes still in the tty flip buffer), answers, and hands the turn
// back; the wait then reports whether an answer is there. Silence costs no
// time and nothing depends on scheduling.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/system_interface.h"

namespace korvane::testing {

enum class RomFamily {
  Arm7,        // LPC2xxx: boot ROM over the first 64 bytes, ARM-mode go
  CortexM,     // LPC11xx/13xx/17xx: boot ROM over the first 512 bytes
  CortexM8xx,  // LPC8xx: raw write data, 64-byte copy granularity
  TwoBank,     // LPC18xx/43xx: bank argument, flash at 0x1A000000, second ID word
};

struct RomPart {
  const char* name;
  std::uint64_t id;
  std::optional<std::uint64_t> id2;
  RomFamily family;
  std::vector<std::uint32_t> sector_sizes;
  std::uint32_t flash_base;
  std::uint32_t ram_start;
  std::uint32_t ram_size;
};

inline std::vector<std::uint32_t> Sectors(std::initializer_list<std::pair<int, std::uint32_t>> runs) {
  std::vector<std::uint32_t> sizes;
  for (const auto& [count, size] : runs) {
    sizes.insert(sizes.end(), static_cast<std::size_t>(count), size);
  }
  return sizes;
}

// UM10360: 16 × 4 KiB then 14 × 32 KiB, 32 KiB local SRAM.
inline RomPart Lpc1768() {
  return {"LPC1768", 637615927, std::nullopt, RomFamily::CortexM,
          Sectors({{16, 4096}, {14, 32768}}), 0, 0x10000000, 32 * 1024};
}
// UM10398: LPC1114/302, 8 × 4 KiB, 8 KiB SRAM.
inline RomPart Lpc1114() {
  return {"LPC1114", 0x2540102B, std::nullopt, RomFamily::CortexM, Sectors({{8, 4096}}), 0,
          0x10000000, 8 * 1024};
}
// UM10375: LPC1343, 8 × 4 KiB, 8 KiB SRAM.
inline RomPart Lpc1343() {
  return {"LPC1343", 0x3D00002B, std::nullopt, RomFamily::CortexM, Sectors({{8, 4096}}), 0,
          0x10000000, 8 * 1024};
}
// UM10601: LPC812M101FDH20, 16 × 1 KiB, 4 KiB SRAM.
inline RomPart Lpc812() {
  return {"LPC812", 0x00008122, std::nullopt, RomFamily::CortexM8xx, Sectors({{16, 1024}}), 0,
          0x10000000, 4 * 1024};
}
// UM10139: LPC2148, 8 × 4 KiB, 14 × 32 KiB, 5 × 4 KiB usable, 32 KiB SRAM.
inline RomPart Lpc2148() {
  return {"LPC2148", 0x0402FF25, std::nullopt, RomFamily::Arm7,
          Sectors({{8, 4096}, {14, 32768}, {5, 4096}}), 0, 0x40000000, 32 * 1024};
}
// UM10503: LPC4337 bank A, 8 × 8 KiB then 7 × 64 KiB at 0x1A000000.
inline RomPart Lpc4337() {
  return {"LPC4337", 0xA001CA30, 0x00, RomFamily::TwoBank, Sectors({{8, 8192}, {7, 65536}}),
          0x1A000000, 0x10000000, 32 * 1024};
}
// UM10430: LPC1857 bank A.
inline RomPart Lpc1857() {
  return {"LPC1857", 0xF001D830, 0x00, RomFamily::TwoBank, Sectors({{8, 8192}, {7, 65536}}),
          0x1A000000, 0x10000000, 32 * 1024};
}

// In a scripted reply: the ROM stops sending here and sends the rest only
// when the program waits for the port again.
inline constexpr char kPause = '\f';

struct RomScript {
  bool start_synchronised = false;      // already past "?", confirmation and crystal
  int ignore_first_syncs = 0;           // "?" characters that get no answer
  // What the answered "?" get, in order; then "Synchronized\r\n".
  std::vector<std::string> sync_answers;
  bool silent = false;                  // reads everything, answers nothing
  std::string confirm_answer = "Synchronized\r\nOK\r\n";
  std::optional<std::string> crystal_answer;  // default: echo and "OK"
  std::string boot_code_answer = "0\r\n4\r\n13\r\n";
  bool send_second_word = true;
  // Called with every command line (without its line end) before it is
  // carried out. A value replaces the whole reply, echo included, and the
  // command is not carried out.
  std::function<std::optional<std::string>(const std::string&)> reply_override;
  int corrupt_data_echo = -1;  // index of the data line (or raw chunk) whose echo is altered
  int resend_checksums = 0;    // the first checksums are answered "RESEND"
  std::string after_go;        // bytes the started code sends behind the go answer
};

struct GoRecord {
  std::uint64_t address;
  char mode;
};

class ScriptedLpcBootRom {
 public:
  ScriptedLpcBootRom(int master_fd, RomPart part, RomScript script)
      : fd_(master_fd), part_(std::move(part)), script_(std::move(script)) {
    std::uint64_t flash_size = 0;
    for (const std::uint32_t size : part_.sector_sizes) {
      flash_size += size;
    }
    flash_.assign(flash_size, 0x00);  // old firmware: nothing is erased
    ram_.resize(part_.ram_size);
    for (std::size_t i = 0; i < ram_.size(); ++i) {
      ram_[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
    AwaitTurn(Turn::Host);
  }

  ~ScriptedLpcBootRom() { Stop(); }

  // The ROM takes everything the program has sent so far and answers it.
  void Pump() {
    {
      std::lock_guard lock(mutex_);
      if (turn_ == Turn::Done) {
        return;
      }
      turn_ = Turn::Rom;
    }
    turn_changed_.notify_all();
    AwaitTurn(Turn::Host);
  }

  ScriptedLpcBootRom(const ScriptedLpcBootRom&) = delete;
  ScriptedLpcBootRom& operator=(const ScriptedLpcBootRom&) = delete;

  // Lets the ROM take what is still unread, then ends its thread; the
  // results below are stable afterwards.
  void Stop() {
    if (!thread_.joinable()) {
      return;
    }
    Pump();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    turn_changed_.notify_all();
    thread_.join();
  }

  const std::vector<std::string>& commands() const { return commands_; }
  const std::vector<std::uint8_t>& flash() const { return flash_; }
  const std::vector<std::uint8_t>& ram() const { return ram_; }
  const std::optional<GoRecord>& go() const { return go_; }
  const std::string& crystal() const { return crystal_; }
  int syncs_seen() const { return syncs_seen_; }
  int data_lines() const { return data_lines_; }
  int checksum_lines() const { return checksum_lines_; }
  int resends() const { return resends_; }
  const RomPart& part() const { return part_; }
  int boot_bank() const { return boot_bank_; }
  // Bytes received after the go command (the started code's input).
  const std::string& after_go_input() const { return after_go_input_; }

  std::vector<std::uint8_t> FlashAt(std::uint64_t address, std::size_t count) const {
    const std::size_t offset = static_cast<std::size_t>(address - part_.flash_base);
    return {flash_.begin() + static_cast<std::ptrdiff_t>(offset),
            flash_.begin() + static_cast<std::ptrdiff_t>(offset + count)};
  }

 private:
  struct Stopped {};

  enum class Turn { Rom, Host, Done };

  void AwaitTurn(Turn wanted) {
    std::unique_lock lock(mutex_);
    const bool came = turn_changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return turn_ == wanted || turn_ == Turn::Done;
    });
    if (!came) {
      ADD_FAILURE() << "the scripted boot ROM did not hand the turn back";
    }
  }

  // Nothing left to read: the turn goes back to the program until it waits
  // for the port again.
  void YieldTurn() {
    std::unique_lock lock(mutex_);
    turn_ = Turn::Host;
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [&] { return turn_ == Turn::Rom || stop_; });
    if (stop_) {
      throw Stopped{};
    }
  }

  std::uint8_t ReadByte() {
    while (pending_.empty()) {
      std::uint8_t chunk[512];
      const ssize_t count = ::read(fd_, chunk, sizeof chunk);
      if (count > 0) {
        pending_.insert(pending_.end(), chunk, chunk + count);
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        YieldTurn();  // EAGAIN: all read; or the program closed the port
      }
    }
    const std::uint8_t byte = pending_.front();
    pending_.erase(pending_.begin());
    return byte;
  }

  // A line up to LF, without CR and LF.
  std::string ReadRawLine() {
    std::string line;
    for (;;) {
      const std::uint8_t byte = ReadByte();
      if (byte == '\n') {
        return line;
      }
      if (byte != '\r') {
        line.push_back(static_cast<char>(byte));
      }
    }
  }

  // Command lines: empty lines (extra CR and LF) are ignored.
  std::string ReadLine() {
    for (;;) {
      std::string line = ReadRawLine();
      if (!line.empty()) {
        return line;
      }
    }
  }

  void Write(const std::string& text) {
    if (script_.silent) {
      return;
    }
    const std::size_t pause = text.find(kPause);
    if (pause != std::string::npos) {
      Write(text.substr(0, pause));
      YieldTurn();
      Write(text.substr(pause + 1));
      return;
    }
    WriteBytes(text);
  }

  void WriteBytes(const std::string& bytes) {
    if (script_.silent) {
      return;
    }
    std::size_t done = 0;
    int stalls = 0;
    while (done < bytes.size()) {
      const ssize_t count = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (count > 0) {
        done += static_cast<std::size_t>(count);
      } else if (count < 0 && errno == EAGAIN && ++stalls < 1000) {
        pollfd entry{fd_, POLLOUT, 0};
        ::poll(&entry, 1, 10);
      } else {
        ADD_FAILURE() << "the scripted boot ROM could not send its answer";
        return;
      }
    }
  }

  void Run() {
    try {
      if (!script_.start_synchronised) {
        Handshake();
      }
      for (;;) {
        if (go_) {
          after_go_input_.push_back(static_cast<char>(ReadByte()));
          continue;
        }
        HandleCommand(ReadLine());
      }
    } catch (const Stopped&) {
    }
    std::lock_guard lock(mutex_);
    turn_ = Turn::Done;
    turn_changed_.notify_all();
  }

  // Autobaud on "?", then the "Synchronized" confirmation and the crystal
  // frequency; a wrong confirmation goes back to waiting for "?".
  void Handshake() {
    bool answered = false;
    std::string line;
    for (;;) {
      const std::uint8_t byte = ReadByte();
      if (byte == '?') {
        ++syncs_seen_;
        if (syncs_seen_ <= script_.ignore_first_syncs) {
          continue;
        }
        const std::size_t answer = answered_syncs_++;
        Write(answer < script_.sync_answers.size() ? script_.sync_answers[answer]
                                                   : std::string("Synchronized\r\n"));
        answered = true;
        line.clear();
        continue;
      }
      if (!answered || byte == '\r') {
        continue;
      }
      if (byte != '\n') {
        line.push_back(static_cast<char>(byte));
        continue;
      }
      if (line != "Synchronized") {
        answered = false;
        continue;
      }
      Write(script_.confirm_answer);
      crystal_ = ReadLine();
      Write(script_.crystal_answer.value_or(crystal_ + "\r\nOK\r\n"));
      return;
    }
  }

  static std::vector<std::string> Tokens(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> tokens;
    for (std::string token; stream >> token;) {
      tokens.push_back(token);
    }
    return tokens;
  }

  static bool Number(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    value = std::stoull(text);
    return true;
  }

  static std::string Code(int code) { return std::to_string(code) + "\r\n"; }

  bool TwoBank() const { return part_.family == RomFamily::TwoBank; }

  std::uint32_t MappedBootRomBytes() const {
    switch (part_.family) {
      case RomFamily::Arm7:
        return 64;
      case RomFamily::CortexM:
      case RomFamily::CortexM8xx:
        return 512;
      case RomFamily::TwoBank:
        break;
    }
    return 0;
  }

  std::optional<std::size_t> SectorOf(std::uint64_t address) const {
    if (address < part_.flash_base) {
      return std::nullopt;
    }
    std::uint64_t start = part_.flash_base;
    for (std::size_t sector = 0; sector < part_.sector_sizes.size(); ++sector) {
      if (address < start + part_.sector_sizes[sector]) {
        return sector;
      }
      start += part_.sector_sizes[sector];
    }
    return std::nullopt;
  }

  bool InRam(std::uint64_t address, std::uint64_t count) const {
    return address >= part_.ram_start && address + count <= part_.ram_start + part_.ram_size;
  }

  bool InFlash(std::uint64_t address, std::uint64_t count) const {
    return address >= part_.flash_base && address + count <= part_.flash_base + flash_.size();
  }

  // What a read sees: the boot ROM over the first bytes of flash.
  std::uint8_t ReadMemory(std::uint64_t address) const {
    if (address < MappedBootRomBytes()) {
      return static_cast<std::uint8_t>(0x5A ^ address);
    }
    if (InRam(address, 1)) {
      return ram_[address - part_.ram_start];
    }
    return flash_[address - part_.flash_base];
  }

  // Sector arguments: "s e" (two-bank parts: "s e bank").
  std::optional<std::pair<std::size_t, std::size_t>> SectorRange(
      const std::vector<std::string>& tokens, std::string& error) {
    const std::size_t wanted = TwoBank() ? 4 : 3;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t bank = 0;
    if (tokens.size() != wanted || !Number(tokens[1], first) || !Number(tokens[2], last) ||
        (TwoBank() && (!Number(tokens[3], bank) || bank > 1))) {
      error = Code(12);
      return std::nullopt;
    }
    if (first > last || last >= part_.sector_sizes.size()) {
      error = Code(7);
      return std::nullopt;
    }
    return std::pair{static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
  }

  bool Prepared(std::size_t first, std::size_t last) const {
    return prepared_ && prepared_->first <= first && last <= prepared_->second;
  }

  void HandleCommand(const std::string& line) {
    commands_.push_back(line);
    if (script_.reply_override) {
      if (const auto reply = script_.reply_override(line)) {
        Write(*reply);
        return;
      }
    }
    Write(line + "\r\n");  // echo
    const std::vector<std::string> tokens = Tokens(line);
    const std::string& command = tokens.front();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::string error;
    if (command == "U") {
      if (tokens.size() != 2) {
        Write(Code(12));
      } else if (tokens[1] != "23130") {
        Write(Code(16));
      } else {
        unlocked_ = true;
        Write(Code(0));
      }
    } else if (command == "K") {
      Write(script_.boot_code_answer);
    } else if (command == "J") {
      std::string answer = Code(0) + std::to_string(part_.id) + "\r\n";
      if (part_.id2 && script_.send_second_word) {
        answer += std::to_string(*part_.id2) + "\r\n";
      }
      Write(answer);
    } else if (command == "P") {
      if (const auto range = SectorRange(tokens, error)) {
        prepared_ = range;
        Write(Code(0));
      } else {
        Write(error);
      }
    } else if (command == "E") {
      const auto range = SectorRange(tokens, error);
      if (!range) {
        Write(error);
      } else if (!unlocked_) {
        Write(Code(15));
      } else if (!Prepared(range->first, range->second)) {
        Write(Code(9));
      } else {
        std::uint64_t start = 0;
        for (std::size_t sector = 0; sector <= range->second; ++sector) {
          if (sector >= range->first) {
            std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(start),
                        part_.sector_sizes[sector], 0xFF);
          }
          start += part_.sector_sizes[sector];
        }
        prepared_.reset();
        Write(Code(0));
      }
    } else if (command == "W") {
      if (tokens.size() != 3 || !Number(tokens[1], a) || !Number(tokens[2], b)) {
        Write(Code(12));
      } else if (a % 4 != 0) {
        Write(Code(13));
      } else if (!InRam(a, b)) {
        Write(Code(14));
      } else if (b % 4 != 0) {
        Write(Code(6));
      } else {
        Write(Code(0));
        if (part_.family == RomFamily::CortexM8xx) {
          ReceiveRaw(a, b);
        } else {
          ReceiveUuEncoded(a, b);
        }
      }
    } else if (command == "C") {
      Copy(tokens);
    } else if (command == "M") {
      if (tokens.size() != 4 || !Number(tokens[1], a) || !Number(tokens[2], b) ||
          !Number(tokens[3], c)) {
        Write(Code(12));
      } else if (a % 4 != 0 || b % 4 != 0) {
        Write(Code(13));
      } else if (c % 4 != 0) {
        Write(Code(6));
      } else if (!(InRam(a, c) || InFlash(a, c) || a + c <= MappedBootRomBytes()) ||
                 !(InRam(b, c) || InFlash(b, c))) {
        Write(Code(14));
      } else {
        std::uint64_t offset = 0;
        while (offset < c && ReadMemory(a + offset) == ReadMemory(b + offset)) {
          ++offset;
        }
        Write(offset == c ? Code(0) : Code(10) + std::to_string(offset & ~3ULL) + "\r\n");
      }
    } else if (command == "G") {
      if (tokens.size() != 3 || !Number(tokens[1], a) || (tokens[2] != "T" && tokens[2] != "A")) {
        Write(Code(12));
      } else if (!unlocked_) {
        Write(Code(15));
      } else {
        Write(Code(0));
        go_ = GoRecord{a, tokens[2][0]};
        Write(script_.after_go);
      }
    } else if (command == "S" && TwoBank()) {
      if (tokens.size() != 2 || !Number(tokens[1], a) || a > 1) {
        Write(Code(12));
      } else {
        boot_bank_ = static_cast<int>(a);
        Write(Code(0));
      }
    } else {
      Write(Code(1));
    }
  }

  void Copy(const std::vector<std::string>& tokens) {
    std::uint64_t flash = 0;
    std::uint64_t ram = 0;
    std::uint64_t count = 0;
    if (tokens.size() != 4 || !Number(tokens[1], flash) || !Number(tokens[2], ram) ||
        !Number(tokens[3], count)) {
      Write(Code(12));
      return;
    }
    const bool small = part_.family == RomFamily::CortexM8xx;
    const std::uint64_t flash_alignment = small ? 64 : 256;
    const bool count_allowed = small ? (count == 64 || count == 128 || count == 256 ||
                                        count == 512 || count == 1024)
                                     : (count == 256 || count == 512 || count == 1024 ||
                                        count == 4096 || count == 8192);
    if (!unlocked_) {
      Write(Code(15));
    } else if (flash % flash_alignment != 0) {
      Write(Code(3));
    } else if (ram % 4 != 0) {
      Write(Code(2));
    } else if (!count_allowed) {
      Write(Code(6));
    } else if (!InRam(ram, count)) {
      Write(Code(4));
    } else if (!InFlash(flash, count)) {
      Write(Code(5));
    } else if (!Prepared(*SectorOf(flash), *SectorOf(flash + count - 1))) {
      Write(Code(9));
    } else {
      for (std::uint64_t i = 0; i < count; ++i) {
        // NOR flash: programming only clears bits.
        flash_[flash - part_.flash_base + i] &= ram_[ram - part_.ram_start + i];
      }
      prepared_.reset();
      Write(Code(0));
    }
  }

  static std::vector<std::uint8_t> UuDecode(const std::string& line) {
    auto value = [](char character) { return static_cast<unsigned>(character - 0x20) & 0x3F; };
    std::vector<std::uint8_t> bytes;
    if (line.empty()) {
      return bytes;
    }
    const std::size_t length = value(line[0]);
    for (std::size_t at = 1; at + 3 < line.size() && bytes.size() < length; at += 4) {
      const unsigned bits =
          value(line[at]) << 18 | value(line[at + 1]) << 12 | value(line[at + 2]) << 6 |
          value(line[at + 3]);
      for (int shift = 16; shift >= 0 && bytes.size() < length; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
      }
    }
    return bytes;
  }

  std::string EchoOfData(const std::string& line) {
    std::string echo = line;
    if (data_echo_index_++ == script_.corrupt_data_echo && !echo.empty()) {
      echo.back() = echo.back() == 'A' ? 'B' : 'A';
    }
    return echo;
  }

  // Lines of UU-encoded data, each echoed; a checksum line after every 20
  // lines and after the last, answered "OK" or "RESEND".
  void ReceiveUuEncoded(std::uint64_t address, std::uint64_t count) {
    std::uint64_t stored = 0;
    while (stored < count) {
      std::vector<std::uint8_t> block;
      std::uint64_t sum = 0;
      for (int lines = 0; lines < 20 && stored + block.size() < count; ++lines) {
        const std::string line = ReadRawLine();
        ++data_lines_;
        Write(EchoOfData(line) + "\r\n");
        for (const std::uint8_t byte : UuDecode(line)) {
          block.push_back(byte);
          sum += byte;
        }
      }
      const std::string checksum = ReadRawLine();
      ++checksum_lines_;
      Write(checksum + "\r\n");
      std::uint64_t received_sum = 0;
      if (resends_ < script_.resend_checksums || !Number(checksum, received_sum) ||
          received_sum != sum) {
        ++resends_;
        Write("RESEND\r\n");
        continue;
      }
      Write("OK\r\n");
      const std::uint64_t take = std::min<std::uint64_t>(block.size(), count - stored);
      std::copy_n(block.begin(), take,
                  ram_.begin() + static_cast<std::ptrdiff_t>(address - part_.ram_start + stored));
      stored += take;
    }
  }

  // LPC8xx: the bytes themselves, each echoed.
  void ReceiveRaw(std::uint64_t address, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count;) {
      std::string chunk;
      do {
        chunk.push_back(static_cast<char>(ReadByte()));
      } while (!pending_.empty() && i + chunk.size() < count);
      for (std::size_t k = 0; k < chunk.size(); ++k) {
        ram_[address - part_.ram_start + i + k] = static_cast<std::uint8_t>(chunk[k]);
      }
      i += chunk.size();
      WriteBytes(EchoOfData(chunk));
    }
  }

  int fd_;
  RomPart part_;
  RomScript script_;
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  Turn turn_ = Turn::Rom;
  bool stop_ = false;
  std::thread thread_;
  std::vector<std::uint8_t> pending_;

  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> ram_;
  bool unlocked_ = false;
  std::optional<std::pair<std::size_t, std::size_t>> prepared_;
  int boot_bank_ = -1;

  std::vector<std::string> commands_;
  std::optional<GoRecord> go_;
  std::string crystal_;
  std::string after_go_input_;
  int syncs_seen_ = 0;
  std::size_t answered_syncs_ = 0;
  int data_lines_ = 0;
  int checksum_lines_ = 0;
  int resends_ = 0;
  int data_echo_index_ = 0;
};

// The operating-system seam for a download against the scripted ROM: each
// wait for the port gives the ROM its turn and then reports, without
// waiting, whether an answer is there. Pauses cost nothing and are
// recorded; the seconds clock advances by `seconds_per_wait` at every wait
// for the port, so elapsed times are predictable.
class LpcTargetSystem : public SystemInterface {
 public:
  LpcTargetSystem(ScriptedLpcBootRom& rom, int port_fd) : rom_(rom), port_fd_(port_fd) {}

  int WaitReadable(int fd, std::uint32_t timeout_us) override {
    if (fd != port_fd_) {
      return other_wait ? other_wait(fd, timeout_us) : 0;
    }
    ++port_waits_;
    now_ += seconds_per_wait;
    rom_.Pump();
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 ? 1 : 0;
  }

  void SleepMicroseconds(std::uint32_t us) override { sleeps_.push_back(us); }

  std::time_t NowSeconds() override { return now_; }

  int PortWaits() const { return port_waits_; }
  const std::vector<std::uint32_t>& Sleeps() const { return sleeps_; }

  std::time_t seconds_per_wait = 0;
  // Waits for other descriptors (the console keyboard).
  std::function<int(int, std::uint32_t)> other_wait;

 private:
  ScriptedLpcBootRom& rom_;
  int port_fd_;
  int port_waits_ = 0;
  std::time_t now_ = 1700000000;
  std::vector<std::uint32_t> sleeps_;
};

}  // namespace korvane::testing
