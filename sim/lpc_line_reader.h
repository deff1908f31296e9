// How the LPC boot ROM's UART loop takes its input lines and echoes them
// (NXP user manuals, ISP chapter "UART ISP command format"): a line ends at
// CR or LF, extra line ends are ignored, ESC drops what was typed, XON and
// XOFF are flow control and not text, and characters beyond the line buffer
// are cut. With echo on, every character goes back as it arrives, or the
// whole line at its end on a one-wire line. The corrupt-echo fault garbles
// the echo of one data line (LPC8xx: of one raw data byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/fault_plan.h"
#include "sim/target.h"
#include "sim/transcript.h"

namespace korvane::sim {

// When the ROM echoes the characters of a line: as each one arrives (what
// the UART-driven ROM does), or all at once when the line ends (a one-wire
// line, where the target must not talk while the host sends).
enum class EchoTiming : std::uint8_t { kAsReceived, kAtLineEnd };

// What the line being received is to the ROM.
enum class LineKind : std::uint8_t {
  kEchoed,    // handshake and command lines, block checksums
  kDataLine,  // a UU data line of "W": echoed, and open to the corrupt-echo fault
  kSilent,    // not echoed: the host's OK/RESEND after read data, unless set so (?)
};

class LpcLineReader {
 public:
  enum class Input : std::uint8_t { kNothing, kLine, kEscape };
  struct Line {
    std::string text;
    bool overlong = false;  // characters beyond the buffer were cut
  };

  LpcLineReader(const FaultPlan& faults, Transcript& transcript, AnswerSink& sink);

  // Fault counts from 0, nothing typed.
  void BeginSession();
  // A reset: echo on, nothing typed. Fault counts go on.
  void Reset();
  // What was typed so far is dropped.
  void Clear();

  void SetTiming(EchoTiming timing) { timing_ = timing; }
  void SetEchoOn(bool on) { echo_on_ = on; }

  // "W 268436080 64\r\n" ends at the CR; its LF must not become the first
  // byte of raw data. True for that LF, which is then taken.
  [[nodiscard]] bool TakesLfOfCrLf(std::uint8_t byte);
  // One byte of a line; kLine when it ended one (see TakeLine).
  Input Take(std::uint8_t byte, LineKind kind);
  [[nodiscard]] Line TakeLine();

  // The echo an answer begins with, unless it went out as the line arrived.
  [[nodiscard]] std::string EchoAtLineEnd(const std::string& line) const;
  // The same for a data line, which may take the corrupt-echo fault.
  [[nodiscard]] std::string DataEchoAtLineEnd(const std::string& line);
  // The echo of one raw data byte (LPC8xx), if echo is on.
  [[nodiscard]] std::optional<char> RawDataEcho(std::uint8_t byte);

 private:
  [[nodiscard]] bool EchoesAsReceived(LineKind kind) const {
    return echo_on_ && timing_ == EchoTiming::kAsReceived && kind != LineKind::kSilent;
  }
  void EchoCharacter(std::uint8_t byte, LineKind kind);
  void EchoLineEnd();
  // The next data echo is the one the corrupt-echo fault names.
  [[nodiscard]] bool NextDataEchoCorrupted();
  void RecordCorruptedEcho(const char* what);

  const FaultPlan& faults_;
  Transcript& transcript_;
  AnswerSink& sink_;
  EchoTiming timing_ = EchoTiming::kAsReceived;
  bool echo_on_ = true;

  std::string line_;
  bool overlong_ = false;
  bool after_cr_ = false;  // an LF right after a CR belongs to the same line end
  Line completed_;
  bool corrupt_line_echo_ = false;  // the data line being echoed gets the fault
  std::uint32_t data_echoes_ = 0;
};

}  // namespace korvane::sim
