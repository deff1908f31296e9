#include "nxp/isp/uu_stream.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/wait_units.h"
#include "nxp/isp/answer_lines.h"
#include "nxp/isp/isp_commands.h"
#include "nxp/isp/uu_transfer.h"
#include "serial/port_send.h"
#include "serial/port_wait.h"
#include "serial/serial_receive.h"

namespace korvane {

namespace {

constexpr int kGroupTries = 3;
constexpr char kEscape = '\x1b';
// Silence is counted in the port's waits of half a second (kPortWaitUs).
constexpr std::uint32_t kPortWaitMs = kPortWaitUs / 1000;
// Besides the time on the wire, the answers to a group may take this long.
constexpr std::chrono::milliseconds kGroupAnswerWait{5000};
// Reads of data that AbortWrite drops at most: a target that never stops
// talking cannot hold the run.
constexpr int kMostDroppedReads = 1024;

// A group of up to 20 lines and its checksum line, as it goes on the wire.
struct Group {
  std::string Text;
  std::uint64_t Offset = 0;  // of its first byte in the write
  bool Last = false;
};

std::vector<Group> BuildGroups(Output& out, const Image& image, std::uint64_t image_offset,
                               std::uint64_t write_length) {
  std::vector<Group> groups;
  const std::uint64_t line_total = write_length / kUuLineDataBytes;
  for (std::uint64_t first = 0; first < line_total; first += kUuLinesPerChecksum) {
    const std::uint64_t count = std::min<std::uint64_t>(kUuLinesPerChecksum, line_total - first);
    Group group;
    group.Offset = first * kUuLineDataBytes;
    std::int64_t checksum = 0;
    for (std::uint64_t line = first; line < first + count; ++line) {
      out.Printf(2, ".");
      const auto bytes = UuLineBytes(image, image_offset + line * kUuLineDataBytes);
      group.Text += EncodeUuLine(bytes).text.data();
      checksum += static_cast<std::int64_t>(UuByteSum(bytes));
    }
    group.Text += std::to_string(checksum) + "\r\n";
    group.Last = first + count >= line_total;
    groups.push_back(std::move(group));
  }
  return groups;
}

std::uint64_t WireMilliseconds(const SerialPort& port, std::size_t bytes) {
  const std::uint64_t baud = port.Baud() > 0 ? static_cast<std::uint64_t>(port.Baud()) : 9600;
  return std::uint64_t{bytes} * 10 * 1000 / baud;
}

// How many silent port waits the answers to `bytes` sent may take in all:
// their time on the wire (paused by the ROM's XOFF, perhaps, for as long
// again) and five seconds for an answer.
std::uint64_t SilenceAllowed(const SerialPort& port, std::size_t bytes) {
  return (WholeMilliseconds(kGroupAnswerWait) + 2 * WireMilliseconds(port, bytes)) / kPortWaitMs +
         1;
}

enum class Verdict { Accepted, Resend, Other };

// The ROM's answers to streamed groups, one line at a time: one read may
// bring the answers to several groups.
class VerdictReader {
 public:
  explicit VerdictReader(IspLink& link) : port_(link.Port), answer_(link.Answer) {}

  // The next answer line, read through as many silent port waits as
  // `silence` still allows (each one spends one): at low rates a group
  // takes longer on the wire than one wait. `line` gets the answer as it
  // came, without its line end.
  Verdict Next(std::uint64_t& silence, std::string& line) {
    std::size_t end = pending_.find('\n');
    while (end == std::string::npos && !port_.Gone() && pending_.size() <= kLpcAnswerMaxLength) {
      std::size_t received = 0;
      ReceiveComPort(port_, answer_.data(), kLpcAnswerMaxLength, received, 1, kPortWaitMs);
      if (received == 0) {
        if (silence == 0) {
          break;
        }
        --silence;
      }
      pending_.append(answer_.data(), received);
      end = pending_.find('\n');
    }
    const std::size_t taken = end == std::string::npos ? pending_.size() : end + 1;
    line.assign(pending_, 0, end == std::string::npos ? taken : end);
    pending_.erase(0, taken);
    std::erase(line, '\r');
    if (line == "OK") {
      return Verdict::Accepted;
    }
    return line == "RESEND" ? Verdict::Resend : Verdict::Other;
  }

  void Forget() { pending_.clear(); }

 private:
  SerialPort& port_;
  LpcAnswerBuffer& answer_;
  std::string pending_;
};

Result GroupFailure(const Group& group, const SerialPort& port) {
  Output& out = port.Out();
  // A stalled write has said why already.
  if (!port.Stalled()) {
    out.Printf(
        1, group.Last ? "Error on writing block_CRC (3)\n" : "Error on writing block_CRC (1)\n");
  }
  return Result::Failure(group.Last ? Reason::LastChecksumRefused : Reason::BlockChecksumRefused);
}

// One group at a time, each waiting for its verdict; a "RESEND" sends the
// group again, three tries in all, of which the first group has already had
// `first_tries`. Any other answer ends the write.
Result SendGroupByGroup(SerialPort& port, VerdictReader& verdicts, std::span<const Group> groups,
                        int first_tries) {
  Output& out = port.Out();
  int tries = first_tries;
  for (const Group& group : groups) {
    bool accepted = false;
    while (!accepted && tries < kGroupTries) {
      ++tries;
      SendComPortBlock(port, group.Text.data(), group.Text.size());
      if (port.TakeLineFault()) {
        return GroupFailure(group, port);
      }
      std::string line;
      std::uint64_t silence = SilenceAllowed(port, group.Text.size());
      const Verdict verdict = verdicts.Next(silence, line);
      if (verdict == Verdict::Other) {
        out.Printf(1, "Unexpected answer to a streamed data block: \"%s\"\n", line.c_str());
        return GroupFailure(group, port);
      }
      accepted = verdict == Verdict::Accepted;
      if (!accepted) {
        out.Printf(3, "RESEND (try %d)\n", tries);
      }
    }
    if (!accepted) {
      return GroupFailure(group, port);
    }
    tries = 0;
  }
  return Result::Success();
}

// ESC ends the write command wherever the ROM stands in it, behind
// everything sent before it. What the ROM still says about that is read and
// dropped until a silent port wait comes after `drain` of them: by then
// everything sent has been on the wire.
void AbortWrite(SerialPort& port, VerdictReader& verdicts, std::uint64_t drain) {
  SendComPortBlock(port, &kEscape, 1);
  std::array<std::uint8_t, 256> dropped{};
  for (int reads = 0; reads < kMostDroppedReads && !port.Gone(); ++reads) {
    std::size_t received = 0;
    ReceiveComPortBlock(port, dropped.data(), dropped.size(), received);
    if (received == 0) {
      if (drain == 0) {
        break;
      }
      --drain;
    }
  }
  port.ClearBuffers();
  (void)port.TakeCarriedText();
  verdicts.Forget();
}

// Every group back to back, then their verdicts. Returns the number of
// groups accepted before the first that was not; then the ROM has taken
// whatever followed for the group it refused, and its write is aborted.
std::size_t SendAllGroups(SerialPort& port, VerdictReader& verdicts,
                          std::span<const Group> groups) {
  Output& out = port.Out();
  std::string all;
  for (const Group& group : groups) {
    all += group.Text;
  }
  SendComPortBlock(port, all.data(), all.size());
  std::uint64_t silence = SilenceAllowed(port, all.size());
  for (std::size_t index = 0; index < groups.size(); ++index) {
    // A port gone (or a write that stalled) accepted nothing more.
    if (port.Gone()) {
      return index;
    }
    std::string line;
    if (verdicts.Next(silence, line) != Verdict::Accepted) {
      out.Printf(3, "Streamed group %zu answered \"%s\"\n", index + 1, line.c_str());
      if (!port.Gone()) {
        AbortWrite(port, verdicts, WireMilliseconds(port, all.size() + 1) / kPortWaitMs + 1);
      }
      return index;
    }
  }
  return groups.size();
}

}  // namespace

Result StreamUuBlock(IspLink& link, const Image& image,
                     std::uint64_t image_offset, std::uint64_t write_length,
                     std::uint64_t ram_address) {
  Output& out = link.Port.Out();
  SerialPort& port = link.Port;
  const std::vector<Group> groups = BuildGroups(out, image, image_offset, write_length);
  VerdictReader verdicts(link);
  // A half-duplex line hears every group sent: each is taken off the line
  // before its verdict, which answers can only be told from one by one.
  if (port.HalfDuplex()) {
    return SendGroupByGroup(port, verdicts, groups, 0);
  }
  const std::size_t accepted = SendAllGroups(port, verdicts, groups);
  if (accepted == groups.size()) {
    return Result::Success();
  }
  if (port.Gone()) {
    return GroupFailure(groups[accepted], port);
  }
  // The groups before the refused one are in RAM as sent (a group's 900
  // bytes keep the rest word-aligned); the rest is written again.
  out.Printf(2, "Streamed write out of step: aborted, the rest written group by group\n");
  const std::uint64_t offset = groups[accepted].Offset;
  const std::string command = WriteCommand(ram_address + offset, write_length - offset);
  if (!SendAndVerify(link, command.c_str())) {
    out.Printf(1, "Wrong answer on Write-Command\n");
    return Result::Refused(Step::Write, GetAndReportErrorNumber(out, link.Answer.data()));
  }
  return SendGroupByGroup(port, verdicts, std::span(groups).subspan(accepted), 1);
}

}  // namespace korvane
